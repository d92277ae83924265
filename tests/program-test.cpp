// The built program, spawned with exact argument vectors: the bytes on
// stdout and stderr, and how it ended.
#include "runmerge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <random>
#include <sstream>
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
        {{"--help", "-h", "--version", "--", "-n"}, "0 0 0 0 0 \n"}, // no options: numbers, all of them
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

// The table of how many numbers fit on the command line that the build
// made for the manual page: for each width of argument text, the count
// under the default 8 MiB stack and under 24 MiB or more.
struct fitrow {
    std::size_t width;
    std::size_t counts[2];
};
constexpr long fitstacks[2] = {8L << 20, 24L << 20};

std::vector<fitrow> fittable()
{
    std::vector<fitrow> rows;
    std::istringstream table(FITTABLE);
    for (std::string line; std::getline(table, line, ',');) {
        fitrow r{};
        std::istringstream(line) >> r.width >> r.counts[0] >> r.counts[1];
        rows.push_back(r);
    }
    return rows;
}

// n values whose text is width bytes each: width digits, or at width 11 a
// minus sign and ten digits.
values ofwidth(std::size_t n, std::size_t width, unsigned seed)
{
    if (width == sizeof widesttext - 1)
        return fullwidth(n, seed);
    long lo = 0, hi = 9;
    for (std::size_t i = 1; i < width; ++i)
        lo = hi + 1, hi = hi * 10 + 9;
    std::mt19937 gen(seed);
    std::uniform_int_distribution<long> d(lo, std::min<long>(hi, INT_MAX));
    values v(n);
    for (int& x : v)
        x = static_cast<int>(d(gen));
    return v;
}

// The manual page's table is the rule for a 64-bit kernel: the argument
// space (a quarter of the stack, 128 KiB at least and 6 MiB at most) over
// what one argument of that width takes. And the rule is exact: with the
// path exec is given, argv[0] and the environment taking their bytes too,
// as many numbers as then fit run and are sorted, and one more does not
// start. The kernel counts its own pointers' size.
TEST(program, fullcommandline)
{
    if (!runner().empty())
        GTEST_SKIP() << "a runner's own arguments would take part of the space";
    if (!emulator().empty())
        GTEST_SKIP()
            << "qemu-user keeps a stack limit to itself, so the program's argument space is the host's default";
    const std::vector<fitrow> rows = fittable();
    ASSERT_GE(rows.size(), 4u) << "no table of how many numbers fit: " << FITTABLE;
    const std::size_t pointer = kernelpointer();
    for (const fitrow& row : rows) {
        for (int s = 0; s < 2; ++s) {
            const auto space = static_cast<std::size_t>(std::clamp(fitstacks[s] / 4, 128L << 10, 6L << 20));
            const std::string what =
                std::to_string(row.width) + " bytes each, " + std::to_string(fitstacks[s] >> 20) + " MiB of stack";
            EXPECT_EQ(row.counts[s], space / argcost(row.width, 8)) << what;

            spawnopts opts;
            opts.stack = fitstacks[s];
            const std::size_t taken = argspace(execof(program, {program}, opts), pointer);
            const std::size_t most = (space - taken) / argcost(row.width, pointer);
            const values v = ofwidth(most, row.width, 99);
            std::vector<std::string> argv = arguments(v);
            argv[0] = program;
            spawned r = spawn(program, argv, opts);
            ASSERT_EQ(r.error, 0) << what << ", " << most << " numbers";
            EXPECT_TRUE(exited(r, 0)) << what;
            EXPECT_EQ(r.out, sortedline(v)) << what;
            EXPECT_EQ(r.err, "") << what;

            argv.push_back(argv.back());
            EXPECT_EQ(spawn(program, argv, opts).error, E2BIG) << what << ", " << most + 1 << " numbers";
        }
    }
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
