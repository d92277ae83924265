// The built program, for the tests that spawn it.
#pragma once

#include "spawn.h"

#include <string>
#include <vector>

// Whether this test, and so the program it runs, is built with
// AddressSanitizer, whose runtime must be loaded first, before any preloaded
// library, and which reserves more address space than any limit here allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

// Whether the program is built with gcc's coverage counters, which it
// writes out at exit: with no file left to open, no memory or no room in the
// file size limit, that fails, on stderr or by a crash of its own.
#ifdef MERGE_COVERED
inline constexpr bool covered = true;
#else
inline constexpr bool covered = false;
#endif

// The path of the built merge.
extern const std::string program;

// MERGE_UNDER, when set, names a program to run merge under, with its own
// arguments, blank-separated: a memory checker, say. Empty when unset.
std::vector<std::string> runner();

// Starts merge with argv[1...] as its arguments (argv[0] is its name), under
// the runner when there is one.
child startmerge(const std::vector<std::string>& argv, const spawnopts& opts = {});

// The size of a pointer as the kernel counts the argument list: 8 on a
// 64-bit kernel, even for a 32-bit program, and 4 on a 32-bit one. Found by
// starting merge with an argument list that fits only at 4.
std::size_t kernelpointer();

// startmerge, then finish.
spawned runmerge(const std::vector<std::string>& argv, const spawnopts& opts = {});
