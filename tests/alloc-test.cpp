// The sort and the front end under a heap that fails on request. Linked with
// --wrap=malloc,--wrap=free, so every allocation they make comes here first.
#include "capture.h"
#include "cli.h"
#include "merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" void* __real_malloc(std::size_t n);
extern "C" void __real_free(void* p);

namespace {

// The counting heap. Only calls made while on is set are counted or failed,
// so that the test's own bookkeeping stays out of the figures.
struct heap {
    bool on = false;
    long calls = 0;      // mallocs seen
    long failat = 0;     // the call to fail, counted from 1; 0 fails none
    bool sticky = false; // fail every call from failat on, not just that one
    long injected = 0;   // calls failed
    long live = 0;       // blocks handed out and not yet freed
    std::size_t lastsize = 0;
} h;

void arm(long failat, bool sticky)
{
    h = heap{};
    h.failat = failat;
    h.sticky = sticky;
    h.on = true;
}

} // namespace

extern "C" void* __wrap_malloc(std::size_t n)
{
    if (!h.on)
        return __real_malloc(n);
    ++h.calls;
    h.lastsize = n;
    if (h.failat != 0 && (h.calls == h.failat || (h.sticky && h.calls > h.failat))) {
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
    if (h.on && p != nullptr)
        --h.live;
    __real_free(p);
}

namespace {

using values = std::vector<int>;

values descending(int n)
{
    values v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = n - i;
    return v;
}

// Fails the k-th allocation for k = 1, 2, ... until a run injects no fault,
// once failing only that call and once every call from it on. Every failed
// run must return nullptr with the given array untouched and no block live;
// the run that sees no fault must sort.
TEST(alloc, mergesortsweep)
{
    const values inputs[] = {
        {2, 1},
        {3, 1, 2},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        descending(16),
        {5, -2, 9, 9, 0, 4, -7, 3, 8, 1, 1, 6, -3, 2, 7, 0, 5, -1, 4, 12, 11, 10, 3},
    };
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
                h.on = false;
                if (h.injected == 0) {
                    ASSERT_NE(r, nullptr);
                    EXPECT_EQ(values(r, r + n), want);
                    EXPECT_EQ(h.live, r == a ? 0 : 1);
                    if (r != a)
                        __real_free(r);
                    __real_free(a);
                    EXPECT_GT(k, 1) << "no allocation to fail";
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

// Each call with two or more values makes two copies; a merge adds one array.
// Sorted input therefore allocates exactly the copies, and strictly
// descending input merges at every call.
TEST(alloc, counts)
{
    for (int n : {0, 1}) {
        int v[1] = {5};
        arm(0, false);
        EXPECT_EQ(mergesort(v, static_cast<std::uint32_t>(n)), v);
        h.on = false;
        EXPECT_EQ(h.calls, 0) << "size " << n;
    }
    for (int n : {2, 3, 1000, 1025}) {
        values up(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            up[static_cast<std::size_t>(i)] = i;
        values down = descending(n);
        auto un = static_cast<std::uint32_t>(n);

        arm(0, false);
        EXPECT_EQ(mergesort(up.data(), un), up.data());
        h.on = false;
        EXPECT_EQ(h.calls, 2 * (n - 1)) << "ascending, size " << n;
        EXPECT_EQ(h.live, 0);

        arm(0, false);
        int* r = mergesort(down.data(), un);
        h.on = false;
        EXPECT_EQ(h.calls, 3 * (n - 1)) << "descending, size " << n;
        EXPECT_EQ(h.live, 1);
        __real_free(r);
    }
}

TEST(alloc, locmerge)
{
    int l[] = {1, 3}, r[] = {2};
    arm(1, false);
    EXPECT_EQ(locmerge(l, 2, r, 1), nullptr);
    h.on = false;
    EXPECT_EQ(h.lastsize, 3 * sizeof(int));
    EXPECT_EQ(h.live, 0);

    // Counts that add up past 2^32 ask for all of it, not for the wrapped
    // sum. The allocation fails, so nothing is read past the real arrays.
    arm(1, false);
    EXPECT_EQ(locmerge(l, UINT32_MAX, r, 2), nullptr);
    h.on = false;
    EXPECT_EQ(h.lastsize, (std::size_t{UINT32_MAX} + 2) * sizeof(int));
}

// The whole front end: every failed allocation, the value array's included,
// ends in one message and status 1 with nothing on stdout and nothing leaked.
TEST(alloc, runsweep)
{
    std::string args[] = {"merge", "3", "1", "2", "5", "4", "-9", "0"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    for (bool sticky : {false, true}) {
        for (long k = 1;; ++k) {
            int out = memfile(), err = memfile();
            arm(k, sticky);
            int status = run(argc, argv.data(), ::dup(out), err);
            h.on = false;
            std::string o = contents(out), e = contents(err);
            ::close(out);
            ::close(err);
            EXPECT_EQ(h.live, 0) << "fault " << k;
            if (h.injected == 0) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(o, "-9 0 1 2 3 4 5 \n");
                EXPECT_EQ(e, "");
                break;
            }
            EXPECT_EQ(status, 1) << "fault " << k;
            EXPECT_EQ(o, "") << "fault " << k;
            EXPECT_EQ(e, "merge: memory exhausted\n") << "fault " << k;
        }
    }
}

} // namespace
