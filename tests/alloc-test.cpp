// The sort and the front end under a heap that fails, moves or watches on
// request. Linked with --wrap=malloc,--wrap=free,--wrap=realloc and
// --wrap=madvise, so every allocation and every piece of advice they give
// comes here first.
#include "capture.h"
#include "cli.h"
#include "faults.h"
#include "merge.h"
#include "reference.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" void* __real_malloc(std::size_t n);
extern "C" void __real_free(void* p);
extern "C" void* __real_realloc(void* p, std::size_t n);
extern "C" int __real_madvise(void* p, std::size_t n, int advice);
extern "C" long __real_sysconf(int name);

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
    std::size_t refuseafter = 0;     // refuse the call after the first of this many bytes or more; 0 none
    long refusecall = 0;             // that call, once known
    bool norealloc = false;          // refuse every realloc
    bool moverealloc = false;        // move every realloc, and spoil the old block
    long reallocs = 0;               // reallocs seen
    void* first = nullptr;           // the first block handed out
    int madviseerror = 0;            // fail every madvise with this errno; 0 fails none
    long sysconfs = 0;               // sysconf calls seen
    long overruns = 0;               // blocks whose guard was found spoilt
    // With readmaps, freeing or resizing the first block notes it, as its
    // address and size, and the mappings flagged for huge pages just before.
    bool readmaps = false;
    std::pair<std::uintptr_t, std::size_t> freed{};
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> advised;
    // With at, the first block of 1 MiB or more is mapped there, the only
    // one of its pages, and unmapped when it is freed.
    std::uintptr_t at = 0;
    void* mapped = nullptr;
    std::size_t mappedbytes = 0;
    std::vector<std::pair<std::uintptr_t, std::size_t>> advice; // every madvise, as its start and length
} h;
thread_local bool mine = false; // this thread armed the heap

// Every block handed out while the heap is armed has guardbytes more behind
// it, set to guardbyte and looked at when the block is freed or resized, so
// that a write just past its end shows in every build, not only under a
// sanitizer or valgrind.
constexpr std::size_t guardbytes = 16;
constexpr unsigned char guardbyte = 0xa5;
struct guarded {
    unsigned char* p;
    std::size_t n;
};
guarded blocks[64];
std::size_t nblocks = 0;

void guard(void* p, std::size_t n)
{
    auto* const b = static_cast<unsigned char*>(p);
    std::memset(b + n, guardbyte, guardbytes);
    if (nblocks == std::size(blocks))
        std::abort(); // more blocks live than any run here makes
    blocks[nblocks++] = {b, n};
}

// The guarded block at p, or nullptr when p is not one.
guarded* guardof(const void* p)
{
    for (std::size_t i = 0; i < nblocks; ++i)
        if (blocks[i].p == p)
            return &blocks[i];
    return nullptr;
}

// Looks at the guard of the guarded block g, counting it if spoilt, and
// forgets the block.
void unguard(guarded* g)
{
    h.overruns += std::any_of(g->p + g->n, g->p + g->n + guardbytes, [](unsigned char c) { return c != guardbyte; });
    *g = blocks[--nblocks];
}

// The mappings of this process that are flagged for huge pages, from
// /proc/self/smaps: each as its first and one past its last address.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> hugemappings()
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> found;
    std::ifstream maps("/proc/self/smaps");
    std::uintptr_t lo = 0, hi = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            for (std::string f; flags >> f;)
                if (f == "hg") {
                    // Neighbours flagged alike are one range.
                    if (!found.empty() && found.back().second == lo)
                        found.back().second = hi;
                    else
                        found.emplace_back(lo, hi);
                }
        } else if (line.find('-') != std::string::npos && std::isxdigit(static_cast<unsigned char>(line[0]))) {
            std::istringstream range(line);
            char dash = 0;
            range >> std::hex >> lo >> dash >> hi;
        }
    }
    return found;
}

void arm(long failat, bool sticky)
{
    h = heap{};
    nblocks = 0;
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
    if (h.refuseafter != 0 && n >= h.refuseafter && h.refusecall == 0)
        h.refusecall = h.calls + 1;
    if (h.calls == h.refusecall || refused(h.calls, h.failat, h.sticky) || n > SIZE_MAX - guardbytes) {
        ++h.injected;
        return nullptr;
    }
    if (h.at != 0 && h.mapped == nullptr && n >= std::size_t{1} << 20) {
        const auto page = static_cast<std::size_t>(__real_sysconf(_SC_PAGESIZE));
        h.mappedbytes = (n + guardbytes + page - 1) / page * page;
        void* const m = ::mmap(reinterpret_cast<void*>(h.at), h.mappedbytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (m == MAP_FAILED)
            return nullptr;
        h.mapped = m;
        ++h.live;
        guard(m, n);
        h.first = h.first != nullptr ? h.first : m;
        return m;
    }
    void* p = __real_malloc(n + guardbytes);
    if (p != nullptr) {
        ++h.live;
        guard(p, n);
        h.first = h.first != nullptr ? h.first : p;
    }
    return p;
}

extern "C" void __wrap_free(void* p)
{
    if (h.on && mine && p != nullptr)
        --h.live;
    guarded* const g = guardof(p);
    if (g != nullptr && h.on && mine && h.readmaps && p == h.first) {
        h.readmaps = false;
        h.freed = {reinterpret_cast<std::uintptr_t>(p), g->n};
        h.advised = hugemappings();
    }
    if (g != nullptr)
        unguard(g);
    if (p != nullptr && p == h.mapped) {
        ::munmap(p, h.mappedbytes);
        h.mapped = nullptr;
        return;
    }
    __real_free(p);
}

extern "C" void* __wrap_realloc(void* p, std::size_t n)
{
    guarded* const g = guardof(p);
    if (!h.on || !mine || g == nullptr || n > SIZE_MAX - guardbytes)
        return __real_realloc(p, n);
    ++h.reallocs;
    if (h.readmaps && p == h.first) {
        h.readmaps = false;
        h.freed = {reinterpret_cast<std::uintptr_t>(p), g->n};
        h.advised = hugemappings();
    }
    if (h.norealloc)
        return nullptr;
    const std::size_t had = g->n;
    unguard(g);
    void* q = nullptr;
    if (h.moverealloc) {
        // A block elsewhere, and the old one spoilt before it goes back, so
        // that nothing read from it afterwards can pass for a value.
        q = __real_malloc(n + guardbytes);
        if (q != nullptr) {
            std::memcpy(q, p, std::min(had, n));
            std::memset(p, 0x5c, had);
            __real_free(p);
        }
    } else {
        q = __real_realloc(p, n + guardbytes);
    }
    if (q != nullptr)
        guard(q, n);
    else
        guard(p, had);
    return q;
}

extern "C" long __wrap_sysconf(int name)
{
    if (h.on && mine)
        ++h.sysconfs;
    return __real_sysconf(name);
}

extern "C" int __wrap_madvise(void* p, std::size_t n, int advice)
{
    if (h.on && mine)
        h.advice.emplace_back(reinterpret_cast<std::uintptr_t>(p), n);
    if (h.on && mine && h.madviseerror != 0) {
        errno = h.madviseerror;
        return -1;
    }
    return __real_madvise(p, n, advice);
}

namespace {

// Fails the k-th allocation for k = 1, 2, ... until a run injects no fault,
// once failing only that call and once every call from it on. The sort asks
// the heap for all its arrays before it sorts anything, and a run that
// fails that must return nullptr with the given array untouched and no
// block live; at sizes within its block's limit, past it and past twice it
// alike, only the first call is that. A sort that made a new array in a
// storage of a size the heap keeps then asks for one of the result's size,
// and where that is refused the storage holds the result; every other run
// must sort.
TEST(alloc, mergesortsweep)
{
    std::vector<values> inputs = {
        {2, 1},
        {3, 1, 2},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        descending(16),
        {5, -2, 9, 9, 0, 4, -7, 3, 8, 1, 1, 6, -3, 2, 7, 0, 5, -1, 4, 12, 11, 10, 3},
    };
    // Sizes about the block's limit, of two values or more whatever it is.
    const std::size_t limit = blockmax;
    for (std::size_t n : {limit, limit + 1, 2 * limit + 3})
        if (n >= 2)
            inputs.push_back(descending(n));
    inputs.push_back(randomvalues(4 * limit + 5, 3));
    // A storage the heap keeps, whose result is copied out.
    const std::size_t kept = keptmin / sizeof(int) / 3 + 100;
    inputs.push_back(randomvalues(kept, 4));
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
                if (r != nullptr) {
                    EXPECT_EQ(values(r, r + n), want) << "fault " << k << ", size " << n;
                    EXPECT_EQ(h.live, r == a ? 0 : 1) << "fault " << k << ", size " << n;
                    EXPECT_EQ(h.overruns, 0) << "size " << n;
                    if (r != a)
                        __real_free(r);
                    __real_free(a);
                    if (h.injected == 0) {
                        // The storage, and for the large one its result's.
                        EXPECT_EQ(k, n == kept ? 3 : 2) << "size " << n;
                        break;
                    }
                    EXPECT_EQ(k, 2) << "a sort went on past fault " << k << ", size " << n;
                    continue;
                }
                EXPECT_EQ(k, 1) << "fault " << k << (sticky ? " on" : "") << ", size " << n;
                EXPECT_EQ(values(a, a + n), in) << "given array changed, fault " << k;
                EXPECT_EQ(h.live, 0) << "blocks leaked, fault " << k;
                __real_free(a);
            }
        }
    }
}

// A sort that made a new array hands back an array of exactly n values
// (merge.h), and no block but that is live afterwards. A storage of a size
// the heap keeps goes back whole, its result copied out; where the heap
// refuses the result's array, the storage holds the result, moved to the
// start of the heap's array where it began a huge page into it. Any other
// storage is shrunk to its result: where the heap will not shrink it, it
// holds the result as it is, and where the heap moves it and spoils the
// old block, the moved block holds it.
enum class resize { granted, refused, moved };

const char* resizename(resize how)
{
    return how == resize::granted ? "granted" : how == resize::refused ? "refused" : "moved";
}

// Sorts in, the heap doing as how says to the result's array or the
// shrink, and checks the result, returning the sort's reallocs.
long sortresult(const values& in, resize how)
{
    values want = in;
    std::sort(want.begin(), want.end());
    const auto n = static_cast<std::uint32_t>(in.size());
    const std::string what = std::to_string(n) + " values, " + resizename(how);
    int* a = heapcopy(in);
    arm(0, false);
    h.norealloc = how == resize::refused;
    h.moverealloc = how == resize::moved;
    // The storage is the sort's first block, and more than n values.
    h.refuseafter = how == resize::refused ? n * sizeof(int) + 1 : 0;
    int* r = mergesort(a, n);
    const void* const storage = h.first;
    const guarded* const g = guardof(r);
    disarm();
    EXPECT_NE(r, nullptr) << what;
    EXPECT_NE(r, a) << what;
    if (r != nullptr && r != a) {
        EXPECT_EQ(values(r, r + n), want) << what;
        EXPECT_EQ(h.live, 1) << what;
        EXPECT_EQ(h.overruns, 0) << what;
        EXPECT_NE(g, nullptr) << what;
        if (how == resize::refused) {
            EXPECT_EQ(r, storage) << what << ": the result is not in the storage";
        } else if (g != nullptr) {
            EXPECT_EQ(g->n, n * sizeof(int)) << what << ": the result's array is not of their size";
        }
        __real_free(r);
    }
    __real_free(a);
    return h.reallocs;
}

TEST(alloc, result)
{
    // Storages the heap does not keep, below and past its sizes: the latter
    // only shrunk in place, it being many megabytes.
    for (const values& in : {values{2, 1}, descending(3 * std::size_t{blockmax} + 3), descending(5000)}) {
        for (resize how : {resize::granted, resize::refused, resize::moved})
            EXPECT_EQ(sortresult(in, how), 1) << in.size() << " values, " << resizename(how);
    }
    EXPECT_EQ(sortresult(descending(keptmax / sizeof(int) / 3 + 1000), resize::granted), 1);
    // Storages it keeps: one just past its least, and one of two huge pages
    // and more, which starts a huge page into the heap's array at most.
    const std::size_t twohuge = 2 * hugepage() / sizeof(int) / 3 + 1000;
    for (const values& in : {descending(keptmin / sizeof(int) / 3 + 100), descending(twohuge)}) {
        for (resize how : {resize::granted, resize::refused})
            EXPECT_EQ(sortresult(in, how), 0) << in.size() << " values, " << resizename(how);
    }
}

// The same through the whole front end, whose line must come from the
// array the sort handed back.
TEST(alloc, resultinprogram)
{
    for (std::size_t n : {std::size_t{3000}, keptmin / sizeof(int) / 3 + 100}) {
        const values in = descending(n);
        const std::string want = sortedline(in);
        for (resize how : {resize::granted, resize::refused, resize::moved}) {
            const std::string what = std::to_string(n) + " values, " + resizename(how);
            const ran r = inmemory(
                arguments(in),
                [&] {
                    arm(0, false);
                    h.norealloc = how == resize::refused;
                    h.moverealloc = how == resize::moved;
                    // The sort's storage is the only block of 3n values or more.
                    h.refuseafter = how == resize::refused ? 3 * n * sizeof(int) : 0;
                },
                disarm);
            EXPECT_EQ(r.status, 0) << what;
            EXPECT_EQ(r.out, want) << what;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_EQ(h.live, 0) << what;
            EXPECT_EQ(h.overruns, 0) << what;
        }
    }
}

// A sort whose storage holds whole aligned huge pages asks for them to be
// backed by huge pages: when it frees its storage, those pages are the
// only mappings of the process flagged for it, where the kernel has
// transparent huge pages at all. Under 64 KiB base pages a huge page is
// larger than this storage, and nothing is flagged; nor is anything in a
// build whose tunables give no advice.
TEST(alloc, hugepageadvice)
{
#ifdef MERGE_EMULATED
    GTEST_SKIP() << "under qemu-user the process holds the emulator's own mappings, some flagged for huge pages";
#endif
    if (::access("/sys/kernel/mm/transparent_hugepage", F_OK) != 0)
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    const values in = descending(std::size_t{1} << 20);
    int* a = heapcopy(in);
    arm(0, false);
    h.readmaps = true;
    int* r = mergesort(a, static_cast<std::uint32_t>(in.size()));
    disarm();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::is_sorted(r, r + in.size()));
    ASSERT_NE(h.freed.first, 0u) << "the storage was not freed";
    // What the kernel flagged is what the sort asked for, which the seam
    // test holds to the storage's whole huge pages, neighbours as one range;
    // a storage three huge pages long holds one wherever it lies. The
    // result's own array, as fresh, is advised too: at twice a huge page it
    // holds a whole one wherever it lies.
    auto advice = h.advice;
    std::sort(advice.begin(), advice.end());
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> want;
    for (const auto& [at, bytes] : advice) {
        if (!want.empty() && want.back().second == at)
            want.back().second = at + bytes;
        else
            want.emplace_back(at, at + bytes);
    }
    const auto result = reinterpret_cast<std::uintptr_t>(r);
    const std::size_t resultbytes = in.size() * sizeof(int);
    if (tuning.hugepages && resultbytes >= 2 * hugepage()) {
        EXPECT_TRUE(std::any_of(h.advice.begin(), h.advice.end(), [&](const auto& given) {
            return given.first >= result && given.first + given.second <= result + resultbytes;
        })) << "no advice for the result's array";
    }
    EXPECT_EQ(h.advised, want) << "storage of " << h.freed.second << " bytes at " << std::hex << h.freed.first;
    if (tuning.hugepages && h.freed.second >= 3 * hugepage()) {
        EXPECT_FALSE(want.empty()) << "no advice for a storage of " << h.freed.second << " bytes";
    }
    std::free(r);
    std::free(a);
}

// A storage that starts within one huge page of the top of a 32-bit address
// space holds no whole huge page, and no advice is given for it: rounding
// its start up to a huge page wraps past the top to 0, and once asked for
// almost the whole address space, madvise(NULL, 0xffe00000). The wrapped
// heap maps the storage there, a page past the last huge page's start, and
// refuses the result's own array, so that the storage holds the result.
TEST(alloc, storageattop)
{
#if UINTPTR_MAX > 0xffffffffu
    GTEST_SKIP() << "only a 32-bit address space has its top within a program's reach";
#else
    const std::uintptr_t huge = hugepage();
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // A storage of over 1 MiB, so that the sort looks for huge pages in it,
    // and short of one huge page less a page, so that it fits below the top.
    const std::size_t n = (std::size_t{1} << 20) / sizeof(int) / 3 + 1000;
    const values in = descending(n);
    int* a = heapcopy(in);
    arm(0, false);
    h.at = UINTPTR_MAX - huge + 1 + page;
    h.refuseafter = std::size_t{1} << 20;
    int* r = mergesort(a, static_cast<std::uint32_t>(n));
    const void* const mapped = h.mapped;
    disarm();
    if (mapped == nullptr)
        GTEST_SKIP() << "no mapping at " << std::hex << UINTPTR_MAX - huge + 1 + page
                     << ": the kernel keeps the top of the address space";
    ASSERT_EQ(r, mapped);
    EXPECT_TRUE(std::is_sorted(r, r + n));
    for (const auto& [at, bytes] : h.advice)
        ADD_FAILURE() << "advice for " << bytes << " bytes at " << std::hex << at << ", the storage being at "
                      << reinterpret_cast<std::uintptr_t>(mapped);
    std::free(r);
    std::free(a);
#endif
}

// A sort whose storage is too small to hold a huge page of any kernel's, under
// 1 MiB, does not ask the C library for the page size at all: its code would
// be one more page for a small run of the program to fault in.
TEST(alloc, smallsortasksnothing)
{
    for (std::size_t n : {2u, 1000u, 80000u}) {
        const values in = descending(n);
        int* a = heapcopy(in);
        arm(0, false);
        int* r = mergesort(a, static_cast<std::uint32_t>(n));
        disarm();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(h.sysconfs, 0) << n << " values";
        // Its storage, and the array of its result where it is copied out.
        EXPECT_LE(h.calls, 2) << n << " values";
        if (r != a)
            std::free(r);
        std::free(a);
    }
}

// The advice is only advice: refused, or with huge pages turned off for the
// process, the sort comes out the same.
TEST(alloc, hugepagesrefused)
{
    const values in = makeinput(shape::random, (std::size_t{1} << 20) + 3, 5);
    values want = in;
    std::sort(want.begin(), want.end());
    auto sorts = [&](const std::string& what, int error) {
        int* a = heapcopy(in);
        arm(0, false);
        h.madviseerror = error;
        int* r = mergesort(a, static_cast<std::uint32_t>(in.size()));
        disarm();
        ASSERT_NE(r, nullptr) << what;
        EXPECT_TRUE(std::equal(r, r + in.size(), want.begin(), want.end())) << what;
        EXPECT_EQ(h.overruns, 0) << what;
        if (r != a)
            std::free(r);
        std::free(a);
    };
    for (int e : {EINVAL, ENOMEM, EAGAIN})
        sorts(std::string("madvise failing with ") + std::strerror(e), e);
    if (::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0) {
        sorts("huge pages disabled for the process", 0);
        ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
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
// 32-bit machine, are refused before the heap is asked, under a heap that
// would grant anything: their sizes must not wrap to a small block. Where
// they do fit, nothing less than the arrays themselves is asked for, and
// the heap refuses it, so that no sort runs past the real arrays. The sort
// lays out its storage for a call tree 32 levels deep before it asks for
// any of it: nothing of the given array is read or written, nor anything
// past the table of its depths.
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
        if (fits(c.needs))
            arm(1, true);
        else
            arm(0, false);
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

// The largest count whose size in bytes fits in size_t is asked of the heap,
// to the byte, which here refuses it; one more is refused without asking.
TEST(alloc, newrunlargest)
{
    const std::uint64_t most = SIZE_MAX / sizeof(int);
    for (std::uint64_t n : {most, most + 1}) {
        arm(1, true);
        int* const p = newrun(n);
        disarm();
        EXPECT_EQ(p, nullptr) << n << " values";
        EXPECT_EQ(h.calls, n == most ? 1 : 0) << n << " values";
        if (n == most) {
            EXPECT_EQ(h.lastsize, most * sizeof(int));
        }
    }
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
    const values in = {3, 1, 2, 5, 4, -9, 0};
    const std::vector<std::string> args = arguments(in);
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
            EXPECT_EQ(h.overruns, 0) << what;
            EXPECT_TRUE(r.closed) << what << ": stdout left open";
            const faulted want = underfault(k, calls, sticky, sortedline(in));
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

// The heap's buffer, filled to within its last byte, to the byte and one
// past: the newline lands inside it each time.
TEST(alloc, linefillsbuffer)
{
    for (std::size_t before : {linebuffer - 1, linebuffer, linebuffer + 1}) {
        const values v = linelength(before);
        int e = -1;
        const messages m = sent([&](int fd) {
            arm(0, false);
            e = writeline(fd, v.data(), static_cast<std::uint32_t>(v.size()));
            disarm();
        });
        EXPECT_EQ(e, 0) << before;
        EXPECT_EQ(m.bytes, refline(v)) << before;
        EXPECT_EQ(h.calls, 1) << before << ": the buffer was not the one allocation";
        EXPECT_EQ(h.overruns, 0) << before << " bytes before the newline";
    }
}

} // namespace
