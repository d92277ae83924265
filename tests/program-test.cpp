// The built program, spawned with exact argument vectors: the bytes on
// stdout and stderr, and how it ended.
#include "runmerge.h"
#include "values.h"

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
        EXPECT_TRUE(exited(r, 0)) << "for " << c.out;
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
// a quarter of the stack for the strings and their pointers. How much the
// kernel really gives is its own affair: where the plain C program cannot
// be started with the same vector, the test has nothing to say.
TEST(program, fullcommandline)
{
    if (!runner().empty())
        GTEST_SKIP() << "a runner's own arguments would take part of the space";
    const std::size_t space = (8u << 20) / 4;
    const std::size_t perarg = argcost(sizeof widesttext - 1);
    const std::size_t fixed = program.size() + 1 + 2 * sizeof(char*) + 256;
    const std::size_t n = (space - fixed) / perarg;

    const values v = fullwidth(n, 99);
    std::vector<std::string> argv = arguments(v);
    argv[0] = program;
    const std::string plainc = PRINTARGS_PATH;
    if (spawn(plainc, argv).error == E2BIG)
        GTEST_SKIP() << "this kernel takes fewer than " << n << " arguments of full width";

    spawned r = spawn(program, argv);
    ASSERT_EQ(r.error, 0) << n << " arguments";
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.out, sortedline(v));
    EXPECT_EQ(r.err, "");

    // A few hundred more no longer fit: the count above is the real limit.
    for (int i = 0; i < 300; ++i)
        argv.push_back("-2147483648");
    if (spawn(plainc, argv).error != E2BIG)
        GTEST_SKIP() << "this kernel takes more than a quarter of the stack for arguments";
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
// nothing and no error (a full device), refused with EMSGSIZE past a size (a
// datagram socket: smaller writes until they fit, but no smaller than a
// value), or failed once in the middle of a long line and taken again after
// (an error that passes is still an error; EINTR and EAGAIN are not).
struct shimcase {
    const char* write;
    int status;
    const char* err;
};

spawned shimmed(const std::vector<std::string>& env, const values& v)
{
    spawnopts opts;
    opts.env = {std::string("LD_PRELOAD=") + STDOUTSHIM_PATH};
    opts.env.insert(opts.env.end(), env.begin(), env.end());
    return spawn(program, arguments(v), opts);
}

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
        return shimmed({std::string("STDOUTSHIM_WRITE=") + write}, v);
    };
    const values lines[] = {{}, {3, 1, 2}, randomvalues(6000, 5)};
    for (const auto& c : cases) {
        for (const auto& v : lines) {
            spawned r = runwith(c.write, v);
            const std::string what = std::string(c.write) + ", " + std::to_string(v.size()) + " values";
            ASSERT_EQ(r.error, 0);
            EXPECT_TRUE(exited(r, c.status)) << what;
            EXPECT_EQ(r.err, c.err) << what;
            if (c.status == 0) {
                EXPECT_EQ(r.out, sortedline(v)) << what;
            }
        }
    }

    // 1 to 40 000 make a line of three 64 KiB writes and a short one.
    values many(40000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<int>(i + 1);
    const shimcase once[] = {
        {"once:1:5", 1, "merge: write error: Input/output error\n"},
        {"once:2:5", 1, "merge: write error: Input/output error\n"},
        {"once:1:1", 1, "merge: write error: Operation not permitted\n"},
        {"once:4:28", 1, "merge: write error: No space left on device\n"},
        {"once:2:4", 0, ""},  // EINTR
        {"once:2:11", 0, ""}, // EAGAIN on a blocking descriptor
    };
    for (const auto& c : once) {
        spawned r = runwith(c.write, many);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(exited(r, c.status)) << c.write;
        EXPECT_EQ(r.err, c.err) << c.write;
        if (c.status == 0) {
            EXPECT_EQ(r.out, sortedline(many)) << c.write;
        }
    }

    // Below one value's text the writes shrink no more: a long line fails,
    // while a line that fits whole still goes out.
    spawned r = runwith("max:11", lines[2]);
    EXPECT_TRUE(exited(r, 1));
    EXPECT_EQ(r.err, "merge: write error: Message too long\n");
    r = runwith("max:11", lines[1]);
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.out, "1 2 3 \n");
    // Shorter than a line of one value's width: no write can ever pass, and
    // the run fails at once instead of halving for ever.
    r = runwith("max:5", lines[1]);
    EXPECT_TRUE(exited(r, 1));
    EXPECT_EQ(r.err, "merge: write error: Message too long\n");
}

// A write error that shows only when standard output is closed still fails
// the run, after the line, with the error close gave. EINTR from close says
// nothing of the data: the run has succeeded. Where a write has failed
// already, that error is the one reported, not the close's.
struct closecase {
    int error;
    const char* write; // how the writes go, as for oddwrites
    int status;
    const char* err;
};

TEST(program, closeerror)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded library";
    const closecase cases[] = {
        {EIO, "plain", 1, "merge: write error: Input/output error\n"},
        {ENOSPC, "plain", 1, "merge: write error: No space left on device\n"},
        {EDQUOT, "plain", 1, "merge: write error: Disk quota exceeded\n"},
        {EPERM, "plain", 1, "merge: write error: Operation not permitted\n"},
        {EINTR, "plain", 0, ""},
        {EIO, "zero", 1, "merge: write error: No space left on device\n"},
        {EIO, "once:1:122", 1, "merge: write error: Disk quota exceeded\n"},
    };
    for (const auto& c : cases) {
        spawned r = shimmed({"STDOUTSHIM_CLOSE=" + std::to_string(c.error), std::string("STDOUTSHIM_WRITE=") + c.write},
                            {3, 1, 2});
        const std::string what = std::string(c.write) + ", close fails with errno " + std::to_string(c.error);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(exited(r, c.status)) << what;
        EXPECT_EQ(r.out, c.status == 0 || std::string(c.write) == "plain" ? "1 2 3 \n" : "") << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

} // namespace
