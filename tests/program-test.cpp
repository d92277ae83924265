// The built program, spawned with exact argument vectors: the bytes on
// stdout and stderr, and how it ended.
#include "spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string program = MERGE_PATH;

// MERGE_UNDER, when set, names a program to run merge under, with its own
// arguments, blank-separated: a memory checker, say.
std::vector<std::string> runner()
{
    std::vector<std::string> words;
    const char* under = std::getenv("MERGE_UNDER");
    std::istringstream in(under != nullptr ? under : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Runs merge with argv[1...] as its arguments (argv[0] is its name), under
// the runner when there is one.
spawned runmerge(const std::vector<std::string>& argv, const spawnopts& opts = {})
{
    std::vector<std::string> full = runner();
    if (full.empty())
        return spawn(program, argv, opts);
    full.push_back(program);
    full.insert(full.end(), argv.begin() + 1, argv.end());
    return spawn(full[0], full, opts);
}

struct linecase {
    std::vector<std::string> args; // after the program name
    std::string out;
};

TEST(program, lines)
{
    const linecase cases[] = {
        {{}, "\n"},
        {{"42"}, "42 \n"},
        {{"3", "1", "2"}, "1 2 3 \n"},
        {{"5", "-2", "5", "0"}, "-2 0 5 5 \n"},
        {{"1", "2", "3", "4"}, "1 2 3 4 \n"},
        {{"2", "1", "3", "4"}, "1 2 3 4 \n"},
        {{"2147483647", "-2147483648"}, "-2147483648 2147483647 \n"},
        {{"2", "abc", "1"}, "0 1 2 \n"},
        {{"12abc", "abc", "", " \t7", "+4", "0x1F", "3.9", "-"}, "0 0 0 0 3 4 7 12 \n"},
        {{"\n1", "\v2", "\f3", "\r4", " 5", "\t6", "\xa0" "9"}, "0 1 2 3 4 5 6 \n"},
        {{"99999999999", "-99999999999", "99999999999999999999", "2147483648", "-2147483649"},
         "-2147483648 -2147483648 2147483647 2147483647 2147483647 \n"},
        {{"-0", "+0", "00", "-"}, "0 0 0 0 \n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"merge"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        spawned r = runmerge(argv);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "status " << r.status << " for " << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

// The environment is not read: locale and output settings change nothing.
TEST(program, environment)
{
    spawnopts opts;
    opts.env = {"LC_ALL=de_DE.UTF-8", "LANG=fr_FR.UTF-8", "POSIXLY_CORRECT=1", "TZ=UTC"};
    spawned r = runmerge({"merge", "10", "-3", "2"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "-3 2 10 \n");
    EXPECT_EQ(r.err, "");
}

// The argument vector filled as far as Linux lets it under an 8 MiB stack:
// a quarter of the stack for the strings and their pointers.
TEST(program, fullcommandline)
{
    if (!runner().empty())
        GTEST_SKIP() << "a runner's own arguments would take part of the space";
    const std::size_t space = (8u << 20) / 4;
    const std::size_t perarg = sizeof("-2147483648") + sizeof(char*);
    const std::size_t fixed = program.size() + 1 + 2 * sizeof(char*) + 256;
    const std::size_t n = (space - fixed) / perarg;

    std::mt19937 rng(99);
    std::uniform_int_distribution<int> wide(INT_MIN, -1000000000);
    std::vector<std::string> argv{program};
    std::vector<int> v(n);
    for (int& x : v) {
        x = wide(rng);
        argv.push_back(std::to_string(x));
    }
    std::sort(v.begin(), v.end());
    std::string want;
    for (int x : v)
        want += std::to_string(x) + " ";
    want += "\n";

    spawned r = spawn(program, argv);
    ASSERT_EQ(r.error, 0) << n << " arguments";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");

    // A few hundred more no longer fit: the count above is the real limit.
    for (int i = 0; i < 300; ++i)
        argv.push_back("-2147483648");
    EXPECT_EQ(spawn(program, argv).error, E2BIG);
}

// Where stdout cannot take the line, the program says so and fails; a closed
// pipe ends it by SIGPIPE unless SIGPIPE is ignored.
struct writercase {
    const char* name;
    sink out;
    bool ignorepipe;
    int signal; // the signal that ends it, or 0 for exit status 1
    const char* err;
};

TEST(program, writers)
{
    const writercase cases[] = {
        {"/dev/full", sink::devfull, false, 0, "merge: write error: No space left on device\n"},
        {"closed stdout", sink::closed, false, 0, "merge: write error: Bad file descriptor\n"},
        {"closed pipe", sink::brokenpipe, false, SIGPIPE, ""},
        {"closed pipe, SIGPIPE ignored", sink::brokenpipe, true, 0, "merge: write error: Broken pipe\n"},
    };
    std::vector<std::string> small{"merge", "3", "1", "2"}, none{"merge"}, large{"merge"};
    for (int i = 0; i < 50000; ++i)
        large.push_back(std::to_string(i * 7919 % 50000 - 25000));

    for (const auto& c : cases) {
        for (const auto* argv : {&none, &small, &large}) {
            spawnopts opts;
            opts.out = c.out;
            opts.ignorepipe = c.ignorepipe;
            spawned r = runmerge(*argv, opts);
            ASSERT_EQ(r.error, 0);
            std::string what = std::string(c.name) + ", " + std::to_string(argv->size() - 1) + " values";
            if (c.signal != 0) {
                EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == c.signal) << what;
                // A memory checker lists the blocks a killed process still
                // held; they are no leak.
                if (!runner().empty())
                    continue;
            } else {
                EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << what;
            }
            EXPECT_EQ(r.err, c.err) << what;
        }
    }
}

// A write error that shows only when standard output is closed still fails
// the run, after the line.
TEST(program, closeerror)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded library";
#endif
    spawnopts opts;
    opts.env = {std::string("LD_PRELOAD=") + FAILCLOSE_PATH};
    spawned r = spawn(program, {"merge", "3", "1", "2"}, opts);
    ASSERT_EQ(r.error, 0);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << "status " << r.status;
    EXPECT_EQ(r.out, "1 2 3 \n");
    EXPECT_EQ(r.err, "merge: write error: Input/output error\n");
}

} // namespace
