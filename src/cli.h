// The front end: arguments in, one line of sorted values out.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the whole number at the start of s the way atoi does in the C locale:
// leading blanks, tabs, newlines, vertical tabs, form feeds and carriage
// returns are skipped, one optional sign is taken, then decimal digits up to
// the first non-digit. Text with no digits there reads as 0. A number outside
// the range of int reads as INT_MAX or INT_MIN, however many digits it has.
int argvalue(const char* s);

// The size of writeline's buffer: the line goes out in writes of about this
// much, however long it is. 64 KiB is a Linux pipe's capacity by default, so
// that a write to a pipe whose reader keeps up goes in whole, and a line of
// 300 000 numbers, of at most 12 bytes each, takes 55 writes or fewer.
// Where the heap cannot spare that, the writes are of about smallbuffer
// bytes.
inline constexpr std::size_t linebuffer = 1 << 16;
inline constexpr std::size_t smallbuffer = 1 << 10;

// The widest value's text and its blank, "-2147483648 ": a buffer flushes
// when less than this is left, and no write is made smaller.
inline constexpr std::size_t widest = 12;

// Writes the n values at v to fd as one line: each in signed decimal followed
// by one blank, then a newline. Returns 0 once the whole line is written, or
// the errno of the write, or of the wait for room to write, that failed.
int writeline(int fd, const int* v, std::uint32_t n);

// The whole front end: sorts the values of argv[1, argc) and writes them to
// out as one line. Closes out on every path: after the line, since some file
// systems report a failed write only then, and before saying that memory
// ran out, so that a reader sees the end of its input at once. On failure
// writes one line "merge: ..." to err, in one write, and nothing more to out.
// Returns the exit status, 0 or 1.
int frontend(int argc, char** argv, int out, int err);
