// The whole program under a heap that fails: spawned with a malloc shim that
// fails the k-th call, for every k, once only and from k on. A single refusal
// is always got over: the program asks once more and writes the exact line
// with status 0. A heap that keeps refusing ends the run with status 1,
// nothing on stdout and one line on stderr, unless all that is refused is
// the line's buffer, which a small one on the stack stands in for. Never a
// signal.
#include "faults.h"
#include "runmerge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string shim = FAILMALLOC_PATH;

TEST(oom, sweep)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded malloc";
    if (covered)
        GTEST_SKIP() << "coverage counters need memory of their own at exit";
    const values inputs[] = {{}, {3, 1, 2}, descending(40), randomvalues(150, 8)};

    // A file of this run's own: other builds may run the same test at once.
    const std::string countfile = ::testing::TempDir() + "failmalloc-count." + std::to_string(::getpid());
    for (const auto& in : inputs) {
        const std::vector<std::string> argv = arguments(in);
        const std::string want = sortedline(in);

        spawnopts counting;
        counting.env = {"LD_PRELOAD=" + shim, "FAILMALLOC_COUNT=" + countfile};
        spawned clean = spawn(program, argv, counting);
        ASSERT_TRUE(exited(clean, 0));
        ASSERT_EQ(clean.out, want);
        long calls = 0;
        std::ifstream(countfile) >> calls;
        ASSERT_GT(calls, 0) << "the shim saw no malloc: it is not in front";

        for (bool sticky : {false, true}) {
            for (long k = 1; k <= calls; ++k) {
                spawnopts opts;
                opts.env = {"LD_PRELOAD=" + shim, "FAILMALLOC_AT=" + std::to_string(k)};
                if (sticky)
                    opts.env.push_back("FAILMALLOC_FROM=1");
                spawned r = spawn(program, argv, opts);
                const std::string what =
                    std::to_string(in.size()) + " values, fault " + std::to_string(k) + (sticky ? " on" : "");
                ASSERT_EQ(r.error, 0);
                ASSERT_TRUE(WIFEXITED(r.status)) << what << ": ended by signal " << WTERMSIG(r.status);
                const faulted end = underfault(k, calls, sticky, want);
                EXPECT_TRUE(exited(r, end.status)) << what;
                EXPECT_EQ(r.out, end.out) << what;
                EXPECT_EQ(r.err, end.err) << what;
            }
        }
    }
    std::remove(countfile.c_str());
}

} // namespace
