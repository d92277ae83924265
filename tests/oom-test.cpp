// The whole program under a heap that fails: spawned with a malloc shim that
// fails the k-th call, for every k, once only and from k on. Every run must
// end with the exact line and status 0, or with status 1, nothing on stdout
// and one line on stderr; never by a signal.
#include "spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string program = MERGE_PATH;
const std::string shim = FAILMALLOC_PATH;

std::vector<std::string> numbers(std::vector<int> v)
{
    std::vector<std::string> argv{"merge"};
    for (int x : v)
        argv.push_back(std::to_string(x));
    return argv;
}

std::string line(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    std::string s;
    for (int x : v)
        s += std::to_string(x) + " ";
    return s + "\n";
}

TEST(oom, sweep)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded malloc";
#endif
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> full(INT_MIN, INT_MAX);
    std::vector<int> random(150), down(40);
    for (int& x : random)
        x = full(rng);
    for (int i = 0; i < 40; ++i)
        down[static_cast<std::size_t>(i)] = 40 - i;
    const std::vector<int> inputs[] = {{}, {3, 1, 2}, down, random};

    const std::string countfile = ::testing::TempDir() + "failmalloc-count";
    for (const auto& in : inputs) {
        const std::vector<std::string> argv = numbers(in);
        const std::string want = line(in);

        spawnopts counting;
        counting.env = {"LD_PRELOAD=" + shim, "FAILMALLOC_COUNT=" + countfile};
        spawned clean = spawn(program, argv, counting);
        ASSERT_EQ(clean.status, 0);
        ASSERT_EQ(clean.out, want);
        long calls = 0;
        std::ifstream(countfile) >> calls;
        ASSERT_GT(calls, 0) << "the shim saw no malloc: it is not in front";

        long failed = 0;
        for (bool sticky : {false, true}) {
            for (long k = 1; k <= calls; ++k) {
                spawnopts opts;
                opts.env = {"LD_PRELOAD=" + shim, "FAILMALLOC_AT=" + std::to_string(k)};
                if (sticky)
                    opts.env.push_back("FAILMALLOC_FROM=1");
                spawned r = spawn(program, argv, opts);
                const std::string what = std::to_string(in.size()) + " values, fault " + std::to_string(k) +
                                         (sticky ? " on" : "");
                ASSERT_EQ(r.error, 0);
                ASSERT_TRUE(WIFEXITED(r.status)) << what << ": ended by signal " << WTERMSIG(r.status);
                if (WEXITSTATUS(r.status) == 0) {
                    EXPECT_EQ(r.out, want) << what;
                    EXPECT_EQ(r.err, "") << what;
                } else {
                    ++failed;
                    EXPECT_EQ(WEXITSTATUS(r.status), 1) << what;
                    EXPECT_EQ(r.out, "") << what;
                    EXPECT_EQ(r.err, "merge: memory exhausted\n") << what;
                }
            }
        }
        EXPECT_GT(failed, 0) << in.size() << " values: no fault made the program fail";
    }
    std::remove(countfile.c_str());
}

} // namespace
