// The built program, spawned with exact argument vectors: the bytes on
// stdout and stderr, and how it ended.
#include "lines.h"
#include "runmerge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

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
        {{"\n1", "\v2", "\f3", "\r4", " 5", "\t6", "\2409"}, "0 1 2 3 4 5 6 \n"},
        {{"99999999999", "-99999999999", "99999999999999999999", "2147483648", "-2147483649"},
         "-2147483648 -2147483648 2147483647 2147483647 2147483647 \n"},
        {{"-0", "+0", "00", "-"}, "0 0 0 0 \n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"merge"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        spawned r = runmerge(argv);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(exited(r, 0)) << "status " << r.status << " for " << c.out;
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
    EXPECT_TRUE(exited(r, 0));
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

    const values v = fullwidth(n, 99);
    std::vector<std::string> argv = arguments(v);
    argv[0] = program;

    spawned r = spawn(program, argv);
    ASSERT_EQ(r.error, 0) << n << " arguments";
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.out, sortedline(v));
    EXPECT_EQ(r.err, "");

    // A few hundred more no longer fit: the count above is the real limit.
    for (int i = 0; i < 300; ++i)
        argv.push_back("-2147483648");
    EXPECT_EQ(spawn(program, argv).error, E2BIG);
}

// Where stdout cannot take the line, the program says so and fails. A closed
// pipe ends it by SIGPIPE, and a file past the size limit by SIGXFSZ, as any
// program, unless that signal is ignored.
struct writercase {
    const char* name;
    sink out;
    int ignore;                // a signal the program starts with ignored
    std::vector<limit> limits; // and its limits
    int signal;                // the signal that ends it, or 0 for exit status 1
    const char* err;
};

TEST(program, writers)
{
    const std::vector<limit> nofile = {{RLIMIT_FSIZE, 0}};
    const writercase cases[] = {
        {"/dev/full", sink::devfull, 0, {}, 0, "merge: write error: No space left on device\n"},
        {"closed stdout", sink::closed, 0, {}, 0, "merge: write error: Bad file descriptor\n"},
        {"closed pipe", sink::brokenpipe, 0, {}, SIGPIPE, ""},
        {"closed pipe, SIGPIPE ignored", sink::brokenpipe, SIGPIPE, {}, 0, "merge: write error: Broken pipe\n"},
        {"file size limit", sink::file, 0, nofile, SIGXFSZ, ""},
        {"file size limit, SIGXFSZ ignored", sink::file, SIGXFSZ, nofile, 0, "merge: write error: File too large\n"},
    };
    std::vector<std::string> small{"merge", "3", "1", "2"}, none{"merge"}, large{"merge"};
    for (int i = 0; i < 50000; ++i)
        large.push_back(std::to_string(i * 7919 % 50000 - 25000));

    for (const auto& c : cases) {
        for (const auto* argv : {&none, &small, &large}) {
            spawnopts opts;
            opts.out = c.out;
            opts.ignore = c.ignore;
            opts.limits = c.limits;
            spawned r = runmerge(*argv, opts);
            ASSERT_EQ(r.error, 0);
            std::string what = std::string(c.name) + ", " + std::to_string(argv->size() - 1) + " values";
            if (c.signal != 0) {
                EXPECT_TRUE(killedby(r, c.signal)) << what;
                // A memory checker lists the blocks a killed process still
                // held; they are no leak.
                if (!runner().empty())
                    continue;
            } else {
                EXPECT_TRUE(exited(r, 1)) << what;
            }
            EXPECT_EQ(r.err, c.err) << what;
        }
    }
}

// Writes that a real file may answer oddly, played by a preloaded write:
// taken a byte at a time (resumed until the line is whole), answered with
// nothing and no error (a full device), or refused with EMSGSIZE past a size
// (a datagram socket: smaller writes until they fit, but no smaller than a
// value).
struct shimcase {
    const char* write;
    int status;
    const char* err;
};

TEST(program, oddwrites)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded library";
    const shimcase cases[] = {
        {"one", 0, ""},
        {"zero", 1, "merge: write error: No space left on device\n"},
        {"max:100", 0, ""},
        {"max:12", 0, ""},
    };
    auto runwith = [](const char* write, const values& v) {
        spawnopts opts;
        opts.env = {std::string("LD_PRELOAD=") + STDOUTSHIM_PATH, std::string("STDOUTSHIM_WRITE=") + write};
        return spawn(program, arguments(v), opts);
    };
    const values lines[] = {{}, {3, 1, 2}, randomvalues(6000, 5)};
    for (const auto& c : cases) {
        for (const auto& v : lines) {
            spawned r = runwith(c.write, v);
            const std::string what = std::string(c.write) + ", " + std::to_string(v.size()) + " values";
            ASSERT_EQ(r.error, 0);
            EXPECT_TRUE(exited(r, c.status)) << what << ": status " << r.status;
            EXPECT_EQ(r.err, c.err) << what;
            if (c.status == 0) {
                EXPECT_EQ(r.out, sortedline(v)) << what;
            }
        }
    }

    // Below one value's text the writes shrink no more: a long line fails,
    // while a line that fits whole still goes out.
    spawned r = runwith("max:11", lines[2]);
    EXPECT_TRUE(exited(r, 1)) << "status " << r.status;
    EXPECT_EQ(r.err, "merge: write error: Message too long\n");
    r = runwith("max:11", lines[1]);
    EXPECT_TRUE(exited(r, 0)) << "status " << r.status;
    EXPECT_EQ(r.out, "1 2 3 \n");
}

// A write error that shows only when standard output is closed still fails
// the run, after the line, with the error close gave. EINTR from close says
// nothing of the data: the run has succeeded.
struct closecase {
    int error;
    int status;
    const char* err;
};

TEST(program, closeerror)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded library";
    const closecase cases[] = {
        {EIO, 1, "merge: write error: Input/output error\n"},
        {ENOSPC, 1, "merge: write error: No space left on device\n"},
        {EDQUOT, 1, "merge: write error: Disk quota exceeded\n"},
        {EINTR, 0, ""},
    };
    for (const auto& c : cases) {
        spawnopts opts;
        opts.env = {std::string("LD_PRELOAD=") + STDOUTSHIM_PATH, "STDOUTSHIM_CLOSE=" + std::to_string(c.error)};
        spawned r = spawn(program, {"merge", "3", "1", "2"}, opts);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(exited(r, c.status)) << "errno " << c.error << ": status " << r.status;
        EXPECT_EQ(r.out, "1 2 3 \n");
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace
