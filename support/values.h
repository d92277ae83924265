// Values, the shapes of input the sort is tried and timed on, and the lines
// and argument vectors they make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using values = std::vector<int>;

// The shapes of input: each has its own best and worst case somewhere.
enum class shape { random, ascending, descending, organpipe, fewdistinct, allequal, bounds };

inline constexpr shape shapes[] = {shape::random,      shape::ascending, shape::descending, shape::organpipe,
                                   shape::fewdistinct, shape::allequal,  shape::bounds};

const char* shapename(shape s);

// n values of shape s: random over the whole range of int; 0 to n - 1; n down
// to 1; up to n / 2 and down again; 16 distinct values at random; all 7; or
// INT_MIN and INT_MAX at random. The same seed gives the same values.
values makeinput(shape s, std::size_t n, std::uint64_t seed = 1);

// n, n - 1, ..., 1: every call of the sort merges.
values descending(std::size_t n);

// The line for v sorted: what merge must write for those arguments.
std::string sortedline(values v);

// n values drawn evenly from the whole range of int.
values randomvalues(std::size_t n, unsigned seed);

// n values of the widest text, ten digits and a sign, drawn evenly.
values fullwidth(std::size_t n, unsigned seed);

// Values whose line has exactly bytes bytes before its newline: a lead value
// of the odd length, then full-width ones.
values linelength(std::size_t bytes);

// What exec takes of the argument space for one argument of len bytes: the
// bytes, the null that ends them and the pointer to them, of the kernel's
// size, which is 8 on a 64-bit kernel even for a 32-bit program.
constexpr std::size_t argcost(std::size_t len, std::size_t pointer)
{
    return len + 1 + pointer;
}

// The widest argument's text, of a value that reads as itself.
inline constexpr char widesttext[] = "-2147483648";

// A heap array of its own holding v (one byte when v is empty), so that an
// access out of its bounds shows under ASan or valgrind. The caller releases
// it with std::free.
int* heapcopy(const values& v);

// The argument vector that gives merge these values: its name, then each in
// decimal.
std::vector<std::string> arguments(const values& v);
