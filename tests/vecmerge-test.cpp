// Which merge the sort runs: the widest vectors that the tunables allow and
// the processor has, by what the kernel says the processor has.
#include "merge.h"
#include "vecmerge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Whether the kernel lists flag among the processor's features.
[[maybe_unused]] bool cpuflag(const std::string& flag)
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == flag)
                return true;
        return false;
    }
    ADD_FAILURE() << "/proc/cpuinfo has no flags line";
    return false;
}

TEST(vecmerge, path)
{
    std::string want = "none";
#if defined(__x86_64__) || defined(__i386__)
    // Under an emulator the kernel describes the host's processor, not the
    // one emulated.
#ifdef MERGE_EMULATED
    GTEST_SKIP() << "under an emulator, /proc/cpuinfo is the host's; the sort runs " << vectorpath();
#endif
    if (tuning.vectorlanes >= 8 && cpuflag("avx2"))
        want = "avx2";
    else if (tuning.vectorlanes >= 4 && cpuflag("sse4_1"))
        want = "sse4.1";
#elif defined(__aarch64__)
    if (tuning.vectorlanes >= 4)
        want = "neon";
#endif
    EXPECT_EQ(vectorpath(), want);
    EXPECT_EQ(vectormerge() == nullptr, want == "none");
    // Said in the log, so that a run names the path its tests took.
    std::cout << "the merge's vectors: " << vectorpath() << "\n";
    ::testing::Test::RecordProperty("vectors", vectorpath());
}

} // namespace
