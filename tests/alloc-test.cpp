// The sort and the front end under a heap that fails on request. Linked with
// --wrap=malloc,--wrap=free, so every allocation they make comes here first.
#include "capture.h"
#include "cli.h"
#include "faults.h"
#include "merge.h"
#include "reference.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" void* __real_malloc(std::size_t n);
extern "C" void __real_free(void* p);
extern "C" void* __real_realloc(void* p, std::size_t n);

namespace {

// The counting heap. Only calls made while on is set, and by the thread that
// set it, are counted or failed, so that the test's own bookkeeping stays
// out of the figures.
struct heap {
    bool on = false;
    long calls = 0;      // mallocs seen
    long failat = 0;     // the call to fail, counted from 1; 0 fails none
    bool sticky = false; // fail every call from failat on, not just that one
    long injected = 0;   // calls failed
    long live = 0;       // blocks handed out and not yet freed
    std::size_t lastsize = 0;
    std::size_t smallest = SIZE_MAX; // the least size asked for
    bool norealloc = false;          // refuse every realloc
    long reallocs = 0;               // reallocs seen
} h;
thread_local bool mine = false; // this thread armed the heap

void arm(long failat, bool sticky)
{
    h = heap{};
    h.failat = failat;
    h.sticky = sticky;
    h.on = true;
    mine = true;
}

void disarm()
{
    h.on = false;
    mine = false;
}

} // namespace

extern "C" void* __wrap_malloc(std::size_t n)
{
    if (!h.on || !mine)
        return __real_malloc(n);
    ++h.calls;
    h.lastsize = n;
    h.smallest = std::min(h.smallest, n);
    if (refused(h.calls, h.failat, h.sticky)) {
        ++h.injected;
        return nullptr;
    }
    void* p = __real_malloc(n);
    if (p != nullptr)
        ++h.live;
    return p;
}

extern "C" void __wrap_free(void* p)
{
    if (h.on && mine && p != nullptr)
        --h.live;
    __real_free(p);
}

extern "C" void* __wrap_realloc(void* p, std::size_t n)
{
    if (h.on && mine) {
        ++h.reallocs;
        if (h.norealloc)
            return nullptr;
    }
    return __real_realloc(p, n);
}

namespace {

// Fails the k-th allocation for k = 1, 2, ... until a run injects no fault,
// once failing only that call and once every call from it on. Every failed
// run must return nullptr with the given array untouched and no block live;
// the run that sees no fault must sort. The sort asks the heap once, for
// all its arrays, before it sorts anything: at sizes within its block's
// limit, past it and past twice it alike, the first fault is the only one.
TEST(alloc, mergesortsweep)
{
    std::vector<values> inputs = {
        {2, 1},
        {3, 1, 2},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        descending(16),
        {5, -2, 9, 9, 0, 4, -7, 3, 8, 1, 1, 6, -3, 2, 7, 0, 5, -1, 4, 12, 11, 10, 3},
    };
    inputs.push_back(descending(arenamax));
    inputs.push_back(descending(std::size_t{arenamax} + 1));
    inputs.push_back(descending(2 * std::size_t{arenamax} + 3));
    inputs.push_back(randomvalues(4 * std::size_t{arenamax} + 1, 3));
    for (const values& in : inputs) {
        values want = in;
        std::sort(want.begin(), want.end());
        auto n = static_cast<std::uint32_t>(in.size());
        for (bool sticky : {false, true}) {
            for (long k = 1;; ++k) {
                int* a = static_cast<int*>(__real_malloc(in.size() * sizeof(int)));
                std::memcpy(a, in.data(), in.size() * sizeof(int));
                arm(k, sticky);
                int* r = mergesort(a, n);
                disarm();
                if (h.injected == 0) {
                    ASSERT_NE(r, nullptr);
                    EXPECT_EQ(values(r, r + n), want);
                    EXPECT_EQ(h.live, r == a ? 0 : 1);
                    if (r != a)
                        __real_free(r);
                    __real_free(a);
                    EXPECT_EQ(k, 2) << "size " << n;
                    break;
                }
                EXPECT_EQ(r, nullptr) << "fault " << k << (sticky ? " on" : "") << ", size " << n;
                EXPECT_EQ(values(a, a + n), in) << "given array changed, fault " << k;
                EXPECT_EQ(h.live, 0) << "blocks leaked, fault " << k;
                __real_free(a);
            }
        }
    }
}

// The result is the start of the sort's storage, which the sort shrinks to
// the result's size. A heap that will not shrink it leaves the storage as
// it was, which holds the result all the same and is still the caller's to
// free.
TEST(alloc, shrinkrefused)
{
    for (const values& in : {values{2, 1}, descending(3 * std::size_t{arenamax})}) {
        values want = in;
        std::sort(want.begin(), want.end());
        const auto n = static_cast<std::uint32_t>(in.size());
        int* a = static_cast<int*>(__real_malloc(in.size() * sizeof(int)));
        std::memcpy(a, in.data(), in.size() * sizeof(int));
        for (bool refuse : {false, true}) {
            arm(0, false);
            h.norealloc = refuse;
            int* r = mergesort(a, n);
            disarm();
            ASSERT_NE(r, nullptr);
            EXPECT_NE(r, a);
            EXPECT_EQ(values(r, r + n), want) << n << " values" << (refuse ? ", shrink refused" : "");
            EXPECT_EQ(h.reallocs, 1);
            EXPECT_EQ(h.live, 1);
            __real_free(r);
        }
        __real_free(a);
    }
}

// A sort of fewer than two values takes nothing and so cannot fail, not even
// when the heap refuses everything: it hands back what it was given, and for
// an empty run with no array at all that is nullptr, meaning success.
TEST(alloc, nothingtosort)
{
    int one[] = {7};
    arm(1, true);
    int* const none = mergesort(nullptr, 0);
    int* const empty = mergesort(one, 0);
    int* const single = mergesort(one, 1);
    disarm();
    EXPECT_EQ(h.calls, 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(empty, one);
    EXPECT_EQ(single, one);
    EXPECT_EQ(one[0], 7);
}

// The largest counts. Those whose storage does not fit in size_t, as on a
// 32-bit machine, are refused before the heap is asked: their sizes must
// not wrap to a small block that the heap would grant. Where they do fit,
// nothing less than the arrays themselves is asked for. Whatever is asked
// is refused, so that no sort runs past the real arrays, and the sizes
// asked for tell the rest. The sort lays out its storage for a call tree 32
// levels deep before it asks for any of it: nothing of the given array is
// read or written, nor anything past the table of its depths.
TEST(alloc, sizesthatwrap)
{
    // What the counts need at the least, in bytes: long double holds it
    // exactly, past any size_t.
    auto fits = [](long double values) { return values * sizeof(int) <= static_cast<long double>(SIZE_MAX); };
    int one[] = {7}, two[] = {1, 2};
    struct call {
        const char* what;
        long double needs; // values
        int* (*run)(int*, int*);
    };
    const call calls[] = {
        {"mergesort of 2^32 - 1 values", 3.0L * UINT32_MAX, [](int* a, int*) { return mergesort(a, UINT32_MAX); }},
        {"mergesort of 2^31 values", 3.0L * (1u << 31), [](int* a, int*) { return mergesort(a, 1u << 31); }},
        {"locmerge of 2^32 - 1 and 2 values", UINT32_MAX + 2.0L,
         [](int* a, int* b) { return locmerge(a, UINT32_MAX, b, 2); }},
        {"locmerge of 2^31 and 2^31 values", 2.0L * (1u << 31),
         [](int* a, int* b) { return locmerge(a, 1u << 31, b, 1u << 31); }},
    };
    for (const call& c : calls) {
        arm(1, true);
        int* const r = c.run(one, two);
        disarm();
        EXPECT_EQ(r, nullptr) << c.what;
        EXPECT_EQ(h.live, 0) << c.what;
        if (fits(c.needs)) {
            EXPECT_GE(static_cast<long double>(h.smallest), c.needs * sizeof(int)) << c.what;
        } else {
            EXPECT_EQ(h.calls, 0) << c.what << ": asked for " << h.lastsize << " bytes";
        }
    }
    EXPECT_EQ(one[0], 7);
}

// newrun for no values asks for one byte, so that its nullptr means only
// that the heap said no, even where malloc(0) would give nullptr.
TEST(alloc, newrunnone)
{
    arm(0, false);
    int* const p = newrun(0);
    disarm();
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.lastsize, 1u);
    __real_free(p);
}

TEST(alloc, locmerge)
{
    int l[] = {1, 3}, r[] = {2};
    arm(1, false);
    EXPECT_EQ(locmerge(l, 2, r, 1), nullptr);
    disarm();
    EXPECT_EQ(h.lastsize, 3 * sizeof(int));
    EXPECT_EQ(h.live, 0);
}

// The whole front end under every failed allocation. A single refusal is got
// over: the program tries once more and writes the line. A heap that keeps
// refusing ends in one message and status 1 with nothing on stdout, unless
// it refuses only the line's buffer, the last allocation, which a small
// buffer on the stack stands in for. Nothing is leaked either way.
TEST(alloc, runsweep)
{
    const std::vector<std::string> args = {"merge", "3", "1", "2", "5", "4", "-9", "0"};
    auto runwith = [&](long failat, bool sticky) {
        return inmemory(
            args, [&] { arm(failat, sticky); }, disarm);
    };

    runwith(0, false);
    const long calls = h.calls;
    ASSERT_GT(calls, 2);
    for (bool sticky : {false, true}) {
        for (long k = 1; k <= calls; ++k) {
            const ran r = runwith(k, sticky);
            const std::string what = "fault " + std::to_string(k) + (sticky ? " on" : "");
            EXPECT_GT(h.injected, 0) << what << ": no allocation was refused";
            EXPECT_EQ(h.live, 0) << what;
            EXPECT_TRUE(r.closed) << what << ": stdout left open";
            const faulted want = underfault(k, calls, sticky, "-9 0 1 2 3 4 5 \n");
            EXPECT_EQ(r.status, want.status) << what;
            EXPECT_EQ(r.out, want.out) << what;
            EXPECT_EQ(r.err, want.err) << what;
        }
    }
}

// The line's buffer is one allocation of linebuffer bytes. Where the heap
// cannot spare it, a small one of smallbuffer on the stack writes the same
// bytes, in writes that each fill it to within a value: lines that end on
// each side of its edge, and one that fills it many times over.
TEST(alloc, smallbuffer)
{
    const values lines[] = {linelength(smallbuffer - 1), linelength(smallbuffer), linelength(smallbuffer + 1),
                            randomvalues(5000, 2)};
    for (const values& v : lines) {
        const std::string what = std::to_string(v.size()) + " values";
        int e = -1;
        const messages m = sent([&](int fd) {
            arm(1, false);
            e = writeline(fd, v.data(), static_cast<std::uint32_t>(v.size()));
            disarm();
        });
        EXPECT_EQ(h.injected, 1) << what << ": the buffer was not the one allocation";
        EXPECT_EQ(h.lastsize, linebuffer) << what;
        EXPECT_EQ(e, 0) << what;
        EXPECT_EQ(m.bytes, refline(v)) << what;
        ASSERT_FALSE(m.sizes.empty()) << what;
        for (std::size_t i = 0; i + 1 < m.sizes.size(); ++i) {
            EXPECT_LE(m.sizes[i], smallbuffer) << what << ", write " << i;
            EXPECT_GT(m.sizes[i], smallbuffer - widest - 1) << what << ", write " << i;
        }
    }
}

} // namespace
