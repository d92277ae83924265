#include "cli.h"

#include "merge.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The longest pause between two tries at a write that the descriptor said it
// had room for and then refused, in milliseconds: a descriptor that keeps
// refusing then wakes the program ten times a second, and the line goes on
// within a tenth of a second of the room's coming back.
constexpr int longestpause = 100;

// Writes all of p[0, len) to fd, in writes of at most cap bytes. Short writes
// and EINTR are resumed, and a non-blocking fd is waited on rather than
// failed. A datagram socket takes a write whole or not at all: on EMSGSIZE
// the writes are halved, down to the size of one value's text, and cap keeps
// the size that was taken for the writes after. Returns 0 or the errno.
int putall(int fd, const char* p, std::size_t len, std::size_t& cap)
{
    int pause = 0; // while the wait says room and the write finds none
    while (len > 0) {
        const std::size_t chunk = std::min(len, cap);
        const ssize_t w = ::write(fd, p, chunk);
        if (w > 0) {
            p += w;
            len -= static_cast<std::size_t>(w);
            pause = 0;
        } else if (w == 0) {
            // Nothing written and no error given: the device is full.
            return ENOSPC;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Some descriptors report room that the write then does not find
            // (an eventfd near its limit, say): after such a wait, pause
            // before the next, each pause twice the last, so that the tries
            // do not burn a core.
            if (pause > 0) {
                ::poll(nullptr, 0, pause);
                pause = std::min(2 * pause, longestpause);
            }
            // Only EINTR is worth another wait: any other failure would fail
            // again at once, and the loop would spin.
            pollfd pfd{fd, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, -1);
            if (ready < 0 && errno != EINTR)
                return errno;
            if (ready > 0 && pause == 0)
                pause = 1;
        } else if (errno == EMSGSIZE && chunk > widest) {
            cap = std::max(chunk / 2, widest);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Writes "merge: what" to fd, then ": " and the text of e unless e is 0, then
// a newline, in one write. Nothing is left to do when that write fails too.
void complain(int fd, const char* what, int e)
{
    char line[256];
    const char* parts[] = {"merge: ", what, e != 0 ? ": " : "", e != 0 ? std::strerror(e) : "", "\n"};
    std::size_t len = 0;
    for (const char* part : parts) {
        const std::size_t n = std::min(std::strlen(part), sizeof line - 1 - len);
        std::copy_n(part, n, line + len);
        len += n;
    }
    // The newline must survive truncation: the message stays one line.
    line[len - 1] = '\n';
    std::size_t cap = sizeof line;
    putall(fd, line, len, cap);
}

// The two-digit pairs "00" to "99", for writing two digits at a time.
constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                         "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                         "8081828384858687888990919293949596979899";

// Writes x < 100 as exactly two digits.
inline char* put2(char* p, std::uint32_t x)
{
    assert(x < 100);
    std::memcpy(p, pairs + std::size_t{2} * x, 2);
    return p + 2;
}

// Writes x < 10000 as exactly four digits.
inline char* put4(char* p, std::uint32_t x)
{
    assert(x < 10000);
    return put2(put2(p, x / 100), x % 100);
}

// Writes 0 < x < 10000 without leading zeros.
inline char* lead4(char* p, std::uint32_t x)
{
    assert(0 < x && x < 10000);
    if (x >= 100) {
        const std::uint32_t h = x / 100;
        if (h >= 10)
            p = put2(p, h);
        else
            *p++ = static_cast<char>('0' + h);
        return put2(p, x % 100);
    }
    if (x >= 10)
        return put2(p, x);
    *p++ = static_cast<char>('0' + x);
    return p;
}

// Writes v in signed decimal as printf's "%d" does, then one blank; at most
// 12 bytes. The digits are cut into groups of eight and four so that the
// divisions do not wait on each other.
inline char* putvalue(char* p, int v)
{
    *p = '-';
    p += v < 0;
    const std::uint32_t u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    if (u >= 100000000) {
        const std::uint32_t low = u % 100000000;
        p = lead4(p, u / 100000000);
        p = put4(put4(p, low / 10000), low % 10000);
    } else if (u >= 10000) {
        p = put4(lead4(p, u / 10000), u % 10000);
    } else if (u != 0) {
        p = lead4(p, u);
    } else {
        *p++ = '0';
    }
    *p++ = ' ';
    return p;
}

// Writes the n values at v to fd as one line through buf[0, size), which
// goes out each time it cannot take one more value. Returns 0 or the errno.
int putline(int fd, const int* v, std::uint32_t n, char* buf, std::size_t size)
{
    std::size_t cap = size;
    char* p = buf;
    // The last byte is kept for the newline, which may follow a value that
    // fills the rest exactly.
    char* const end = buf + size - 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(end - p) < widest) {
            if (int e = putall(fd, buf, static_cast<std::size_t>(p - buf), cap))
                return e;
            p = buf;
        }
        p = putvalue(p, v[i]);
    }
    *p++ = '\n';
    return putall(fd, buf, static_cast<std::size_t>(p - buf), cap);
}

// The most digits argvalue looks at after the leading zeros: eleven make at
// least 10^10, past either bound of int.
constexpr std::size_t maxdigits = 11;

// Reads the n values of argv[1, n] into a new value array and sorts it.
// Returns the sorted run and sets values to the value array, which may be
// the same; or returns nullptr, holding nothing, when the heap says no.
int* sortargs(char** argv, std::uint32_t n, int*& values)
{
    values = newrun(n);
    if (values == nullptr)
        return nullptr;
    for (std::uint32_t i = 0; i < n; ++i)
        values[i] = argvalue(argv[i + 1]);
    int* const sorted = mergesort(values, n);
    if (sorted == nullptr) {
        std::free(values);
        values = nullptr;
    }
    return sorted;
}

} // namespace

int argvalue(const char* s)
{
    // All six white-space bytes lie at or below the blank, so one compare
    // turns away the common case.
    auto space = [](unsigned char c) { return c <= ' ' && (c == ' ' || c - 9u < 5u); };
    while (space(static_cast<unsigned char>(*s)))
        ++s;
    const bool neg = *s == '-';
    s += neg || *s == '+';

    // Leading zeros change nothing. After them, eleven digits already make
    // at least 10^10, past either bound, so no more are looked at and the
    // magnitude cannot overflow. The digits are counted before they are
    // converted, each byte looked at only once the one before it has proved
    // to be a digit, so that nothing past the string's end is read.
    while (*s == '0')
        ++s;
    std::size_t digits = 0;
    while (digits < maxdigits && static_cast<unsigned char>(s[digits]) - 48u < 10u)
        ++digits;
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < digits; ++i)
        m = m * 10 + (static_cast<unsigned char>(s[i]) - 48u);

    // Clamp to INT_MAX, or to 2^31 before negating, without a branch on the
    // sign: in mixed input it is a coin toss.
    const auto sign = static_cast<std::int64_t>(neg);
    const std::int64_t r = std::min(static_cast<std::int64_t>(m), std::int64_t{INT_MAX} + sign);
    return static_cast<int>((r ^ -sign) + sign);
}

int writeline(int fd, const int* v, std::uint32_t n)
{
    // The buffer comes from the heap: the stack may be a few KiB in all, and
    // static storage would add its size to what the program needs just to
    // be loaded. Where the heap cannot spare it, a small buffer on the stack
    // gives the same line in more writes.
    char* const heap = static_cast<char*>(std::malloc(linebuffer));
    if (heap == nullptr) {
        char small[smallbuffer];
        return putline(fd, v, n, small, sizeof small);
    }
    const int e = putline(fd, v, n, heap, linebuffer);
    std::free(heap);
    return e;
}

int frontend(int argc, char** argv, int out, int err)
{
    // argc can be 0 (an empty argument vector): then there is nothing to sort.
    const std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(argc - 1) : 0;
    int* values = nullptr;
    int* sorted = sortargs(argv, n, values);
    if (sorted == nullptr) {
        // The C library's heap grows by 128 KiB past each request. Under a
        // tight limit on the address space it can be that margin, not the
        // values, that does not fit; without it the heap asks for what it
        // needs and no more, so a second try tells whether memory has really
        // run out.
        ::mallopt(M_TOP_PAD, 0);
        sorted = sortargs(argv, n, values);
    }
    if (sorted == nullptr) {
        ::close(out);
        complain(err, "memory exhausted", 0);
        return 1;
    }

    int e = writeline(out, sorted, n);
    if (sorted != values)
        std::free(sorted);
    std::free(values);
    // A failed write may show only at close. EINTR from close leaves the fd
    // closed and says nothing of the data.
    if (::close(out) != 0 && e == 0 && errno != EINTR)
        e = errno;
    if (e != 0) {
        complain(err, "write error", e);
        return 1;
    }
    return 0;
}
