// Inputs shared by the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The input shapes the sort is measured on.
enum class shape { random, ascending, descending, organpipe, fewdistinct, allequal };

inline constexpr shape shapes[] = {shape::random,    shape::ascending,   shape::descending,
                                   shape::organpipe, shape::fewdistinct, shape::allequal};

const char* shapename(shape s);

// n values of the given shape; the same seed gives the same values.
std::vector<int> makeinput(shape s, std::size_t n, std::uint64_t seed = 1);
