// The built program under small resource limits, held to a plain C program
// that prints its arguments with printf: wherever that one gets through,
// merge writes its exact line too, or, where its memory really runs out,
// says so; it never dies by a signal.
#include "reference.h"
#include "runmerge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <link.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string plainc = PRINTARGS_PATH;
constexpr long kib = 1024;
const long page = ::sysconf(_SC_PAGESIZE);

bool skipped()
{
    return !runner().empty() || sanitized || covered;
}

// Why a limit on the child's memory cannot be held to here, or nullptr.
const char* nomemorylimits()
{
    if (!emulator().empty())
        return "qemu-user reserves address space of its own for the program it runs";
    if (skipped())
        return "a runner, a sanitizer or coverage counters need address space of their own";
    return nullptr;
}

// The two limits that bound the heap: all the address space, and the data
// segment with the heap's and other private mappings.
struct memlimit {
    int resource;
    const char* name;
};
constexpr memlimit memlimits[] = {{RLIMIT_AS, "address space"}, {RLIMIT_DATA, "data"}};

// A run of path on v under bytes of m, and with a stack limit of stack bytes
// when that is not 0, which sets how long a command line exec takes.
spawned under(const memlimit& m, const std::string& path, const values& v, long bytes, long stack = 0)
{
    spawnopts opts;
    opts.limits = {{m.resource, bytes}};
    if (stack != 0)
        opts.limits.push_back({RLIMIT_STACK, stack});
    return spawn(path, arguments(v), opts);
}

// The lowest limit, in whole pages, under which path writes want for v and
// exits 0; 0 when it does not even at 64 MiB. Both programs need more room,
// never less, as the limit falls.
long lowest(const memlimit& m, const std::string& path, const values& v, const std::string& want, long stack = 0)
{
    auto runs = [&](long bytes) {
        spawned r = under(m, path, v, bytes, stack);
        return exited(r, 0) && r.out == want;
    };
    long lo = 4 * page, hi = 64 << 20; // fails at lo, runs at hi
    if (runs(lo) || !runs(hi))
        return 0;
    while (hi - lo > page) {
        const long mid = (lo + hi) / 2 / page * page;
        (runs(mid) ? hi : lo) = mid;
    }
    return hi;
}

// Stacks from 16 to 192 KiB, with a few values and with as long a list as
// leaves the C program room to run. exec gives the arguments 128 KiB of the
// stack, or a quarter of it when that is more, whatever the stack limit;
// what is left of the stack is all a program has to run in, and the C
// program needs about 16 KiB of it, so under 16 KiB only a few values fit.
// Where the kernel leaves even the C program too little, for where it puts
// the stack's top varies from run to run, it ends that one with SIGSEGV,
// and merge, if it does not get through, ends the same way.
TEST(limits, stack)
{
    if (skipped())
        GTEST_SKIP() << "a runner, a sanitizer or coverage counters need a stack of their own";
    if (!emulator().empty())
        GTEST_SKIP() << "qemu-user keeps a stack limit to itself, so the program runs on the host's default";
    const std::size_t perarg = argcost(sizeof widesttext - 1, kernelpointer());
    int compared = 0;
    for (long size : {16, 32, 64, 128, 192}) {
        const long room = size * kib - 24 * kib - page; // less what the environment and the name take
        const std::size_t full = std::min<std::size_t>(room > 0 ? static_cast<std::size_t>(room) / perarg : 0,
                                                       static_cast<std::size_t>(128 * kib - page) / perarg);
        for (std::size_t n : {std::size_t{3}, full}) {
            if (n == 0)
                continue;
            const values v = fullwidth(n, static_cast<unsigned>(n));
            const std::string what = std::to_string(size) + " KiB of stack, " + std::to_string(n) + " values";
            spawnopts opts;
            opts.stack = size * kib;
            spawned c = spawn(plainc, arguments(v), opts);
            if (!exited(c, 0) || c.out != refline(v)) {
                std::printf("not compared, %s: the C program does not get through\n", what.c_str());
                EXPECT_TRUE(killedby(c, SIGSEGV)) << what << ": the C program";
                spawned r = spawn(program, arguments(v), opts);
                if (!exited(r, 0) || r.out != sortedline(v)) {
                    EXPECT_TRUE(killedby(r, SIGSEGV)) << what;
                }
                continue;
            }
            ++compared;
            spawned r = spawn(program, arguments(v), opts);
            EXPECT_TRUE(exited(r, 0)) << what;
            EXPECT_EQ(r.out, sortedline(v)) << what;
            EXPECT_EQ(r.err, "") << what;
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "the C program got through under none of these stacks";
}

// Whether the run never got to merge's code: the dynamic loader failed with
// status 127 and a message of its own, with nothing of merge's, or under
// less still the kernel ended the start with SIGSEGV. What the loader needs
// varies from run to run, so this can happen a few pages above the lowest
// limit the C program was once seen to run under.
::testing::AssertionResult unloaded(const spawned& r)
{
    const bool own = r.err == "merge: memory exhausted\n" || r.err.rfind("merge: write error", 0) == 0;
    if (killedby(r, SIGSEGV) || (exited(r, 127) && r.out.empty() && !r.err.empty() && !own))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "it was loaded: " << exited(r, 127).message();
}

// The bytes that the loadable segments of the program at path take in
// memory, each from its page's start to its last page's end: what its own
// image adds to the address space it runs in.
long imagebytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    ElfW(Ehdr) header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    long bytes = 0;
    for (int i = 0; in && i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize));
        in.read(reinterpret_cast<char*>(&segment), sizeof segment);
        if (segment.p_type == PT_LOAD) {
            const auto first = static_cast<long>(segment.p_vaddr) / page * page;
            const auto end =
                static_cast<long>(segment.p_vaddr + segment.p_memsz + static_cast<unsigned long>(page) - 1) / page *
                page;
            bytes += end - first;
        }
    }
    EXPECT_TRUE(in) << "cannot read the program headers of " << path;
    return bytes;
}

// A few values need a few bytes of heap: merge gets through under the same
// limits as the C program, but for the pages that its own image takes
// beyond the C program's, and at every page above.
TEST(limits, memoryfew)
{
    if (const char* why = nomemorylimits())
        GTEST_SKIP() << why;
    const values v{3, 1, 2};
    for (const memlimit& m : memlimits) {
        const long plain = lowest(m, plainc, v, refline(v));
        const long own = lowest(m, program, v, sortedline(v));
        ASSERT_GT(plain, 0) << m.name;
        ASSERT_GT(own, 0) << m.name;
        const long code = std::max(imagebytes(program) - imagebytes(plainc), 0L);
        EXPECT_LE(own, plain + code + page)
            << m.name << ": the C program runs from " << plain / kib << " KiB, merge from " << own / kib
            << ", with an image " << code / kib << " KiB larger";
        for (long bytes = own; bytes < own + 256 * kib; bytes += page) {
            spawned r = under(m, program, v, bytes);
            EXPECT_TRUE(exited(r, 0)) << m.name << ", " << bytes / kib << " KiB";
            EXPECT_EQ(r.out, "1 2 3 \n") << m.name << ", " << bytes / kib << " KiB";
        }
    }

    // Far below that, neither program is even loaded: the dynamic loader
    // fails with status 127 and a message of its own, or under less still
    // the kernel ends the start with SIGSEGV, before main runs.
    const memlimit& as = memlimits[0];
    const long plain = lowest(as, plainc, v, refline(v));
    for (long bytes : {64 * kib, plain / 2 / page * page}) {
        EXPECT_TRUE(unloaded(under(as, plainc, v, bytes))) << bytes / kib << " KiB, the C program";
        EXPECT_TRUE(unloaded(under(as, program, v, bytes))) << bytes / kib << " KiB";
    }
    EXPECT_TRUE(exited(under(as, program, v, plain / 2 / page * page), 127)) << "the loader's own failure";
}

// One run of merge on v under bytes of m: the exact line with status 0, or
// nothing on stdout, "merge: memory exhausted" and status 1, or, where the
// loader itself finds too little, no start at all. Counts the runs that ran
// out of memory in exhausted.
void holds(const memlimit& m, const values& v, const std::string& line, long bytes, int& exhausted, long stack = 0)
{
    spawned r = under(m, program, v, bytes, stack);
    const std::string what = std::string(m.name) + ", " + std::to_string(bytes / kib) + " KiB";
    if (exited(r, 0)) {
        EXPECT_EQ(r.out, line) << what;
        EXPECT_EQ(r.err, "") << what;
    } else if (!unloaded(r)) {
        ++exhausted;
        EXPECT_TRUE(exited(r, 1)) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, "merge: memory exhausted\n") << what;
    }
}

// 70 000 values need a few megabytes for the sort, its storage large enough
// for the C library to map it afresh. From where the C program gets through
// to past where merge does, every run holds.
TEST(limits, memorymany)
{
    if (const char* why = nomemorylimits())
        GTEST_SKIP() << why;
    const values v = fullwidth(70000, 12);
    const std::string line = sortedline(v);
    for (const memlimit& m : memlimits) {
        const long plain = lowest(m, plainc, v, refline(v));
        const long own = lowest(m, program, v, line);
        ASSERT_GT(plain, 0) << m.name;
        ASSERT_GT(own, plain) << m.name;
        int exhausted = 0;
        for (long bytes = plain + 4 * page; bytes <= own + 64 * kib; bytes += 4 * page)
            holds(m, v, line, bytes, exhausted);
        EXPECT_GT(exhausted, 0) << m.name << ": the sweep never reached the point where memory runs out";
    }
}

// 300 000 values, under a stack limit of 32 MiB so that the command line
// holds them: the value array and the storage are megabytes, and the
// storage holds whole huge pages. Page by page over the 32 pages below where
// merge gets through, where the storage, the largest request, is refused or
// granted, and in steps of 512 KiB over the 4 MiB below that, where the
// value array is refused too, every run holds. Each run execs megabytes of
// arguments, so the steps are few.
TEST(limits, memoryfull)
{
    if (const char* why = nomemorylimits())
        GTEST_SKIP() << why;
    constexpr long stack = 32 << 20;
    const values v = randomvalues(300000, 13);
    const std::string line = sortedline(v);
    for (const memlimit& m : memlimits) {
        const long own = lowest(m, program, v, line, stack);
        ASSERT_GT(own, 0) << m.name;
        int exhausted = 0;
        for (long bytes = own - 32 * page; bytes <= own + 4 * page; bytes += page)
            holds(m, v, line, bytes, exhausted, stack);
        for (long bytes = own - 32 * page - (4 << 20); bytes < own - 32 * page; bytes += 512 * kib)
            holds(m, v, line, bytes, exhausted, stack);
        EXPECT_GT(exhausted, 0) << m.name << ": the sweep never reached the point where memory runs out";
    }
}

} // namespace
