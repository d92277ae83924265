#include "merge.h"

#include "seam.h"
#include "vecmerge.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

std::size_t hugepage()
{
#if defined(__s390x__)
    return std::size_t{1} << 20;
#elif defined(__powerpc64__)
    return std::size_t{2} << 20;
#else
    // The C library has the page size from the kernel at start-up: no system
    // call.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page * (page / 8);
#endif
}

int* newrun(std::uint64_t n)
{
    // A count whose size in bytes does not fit in size_t would wrap to a
    // small block.
    if (n > SIZE_MAX / sizeof(int))
        return nullptr;
    return static_cast<int*>(std::malloc(n != 0 ? static_cast<std::size_t>(n) * sizeof(int) : 1));
}

namespace {

// Whether a[0, na) and b[0, nb) share no value. Compared as addresses, since
// the two need not be parts of one array.
inline bool disjoint(const int* a, std::size_t na, const int* b, std::size_t nb)
{
    const auto x = reinterpret_cast<std::uintptr_t>(a), y = reinterpret_cast<std::uintptr_t>(b);
    return x + na * sizeof(int) <= y || y + nb * sizeof(int) <= x;
}

// Copies n values from src to dst, which do not overlap, in one block move.
inline void copyrun(int* dst, const int* src, std::size_t n)
{
    assert(disjoint(dst, n, src, n));
    std::memcpy(dst, src, n * sizeof(int));
}

// A merge of the ascending runs l[0, nl) and r[0, nr) into out, which holds
// nl + nr values and overlaps neither, from both ends at once: each step
// places the smaller of the two heads at the front and the larger of the two
// tails at the back, one comparison and no branch a value, equal values
// taken from l first. docs/mergesort.md, "The merge loop", argues why it is
// right and stable. The steps are taken one at a time, so that two such
// merges can be run side by side.
class twoends {
public:
    twoends(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr)
        : l_(l), r_(r), lf_(l), rf_(r), il_(nl), ir_(nr), of_(out), oe_(out + nl + nr),
          // min(nl, nr) - 1 steps from both ends need no bound checks.
          steps_(std::min(nl, nr) > 1 ? std::min(nl, nr) - 1 : 0), nl_(nl), nr_(nr)
    {
        assert(disjoint(out, nl + nr, l, nl) && disjoint(out, nl + nr, r, nr));
    }

    // The steps to take with no bound check.
    std::size_t steps() const
    {
        return steps_;
    }

    // The front's next slot.
    const int* front() const
    {
        return of_;
    }

    // One step from both ends, of the first steps().
    [[gnu::always_inline]] void step()
    {
        // The four slots this step stores into are apart: 2t + 4 <= n after
        // t steps.
        assert(oe_ - of_ >= 4);
        const int x = *lf_, y = *rf_;
        const std::size_t takeleft = x <= y;
        of_[0] = y;
        of_[1 - takeleft] = x;
        lf_ += takeleft;
        rf_ += 1 - takeleft;
        ++of_;

        const int u = l_[il_ - 1], w = r_[ir_ - 1];
        const std::size_t takeright = u <= w;
        oe_[-1] = u;
        oe_[static_cast<std::ptrdiff_t>(takeright) - 2] = w;
        ir_ -= takeright;
        il_ += takeright - 1;
        --oe_;
    }

    // The steps left when taken have been, then what lies between the ends.
    // A copy of the merge, so that the caller's stays in registers where
    // this is not inlined.
    static void finish(twoends e, std::size_t taken)
    {
        assert(taken <= e.steps_);
        for (int* const stop = e.of_ + (e.steps_ - taken); e.of_ != stop;)
            e.step();
        const int* lb = e.l_ + e.il_;
        const int* rb = e.r_ + e.ir_;
        // Each step placed one value at either end, so what the runs have
        // left is exactly what fits between the ends.
        const auto left = static_cast<std::size_t>((lb - e.lf_) + (rb - e.rf_));
        assert(left == static_cast<std::size_t>(e.oe_ - e.of_));
        seammiddle(left, e.nl_, e.nr_);

        // What lies between the two ends, stray stores and all, is filled by
        // the merge of what is left of each run: two or three values when
        // the runs differ in length by at most one, as mergesort's halves do.
        int* of = e.of_;
        const int* lf = e.lf_;
        const int* rf = e.rf_;
        while (lf != lb && rf != rb) {
            const int x = *lf, y = *rf;
            const bool takeright = y < x;
            *of++ = takeright ? y : x;
            rf += takeright;
            lf += !takeright;
        }
        // At most one run has values left; they go over in one block.
        if (lf != lb)
            copyrun(of, lf, static_cast<std::size_t>(lb - lf));
        if (rf != rb)
            copyrun(of, rf, static_cast<std::size_t>(rb - rf));
    }

private:
    const int* l_;
    const int* r_;
    const int* lf_; // the fronts
    const int* rf_;
    std::size_t il_, ir_; // where the back stands in each run
    int* of_;             // the front's next slot
    int* oe_;             // one past the back's next slot
    std::size_t steps_;
    std::size_t nl_, nr_;
};

// How many of the first h values of the merge of l[0, nl) and r[0, nr),
// equal values taken from l first, come from l: the least k, among those
// that leave no more than nr values for r, for which l[k] does not go before
// r[h - k - 1]. A binary search, since that holds from some k on
// (docs/mergesort.md, "Four chains").
inline std::size_t splitat(const int* l, std::size_t nl, const int* r, std::size_t nr, std::size_t h)
{
    assert(h <= nl + nr);
    std::size_t lo = h > nr ? h - nr : 0, hi = std::min(h, nl);
    while (lo < hi) {
        const std::size_t k = lo + (hi - lo) / 2;
        if (l[k] <= r[h - k - 1])
            lo = k + 1;
        else
            hi = k;
    }
    return lo;
}

// Merges the ascending runs l[0, nl) and r[0, nr) into out, which holds
// nl + nr values and overlaps neither, from both ends; equal values are
// taken from l first. Always inlined, so that for counts known when
// compiling the loops unroll.
[[gnu::always_inline]] inline void mergeinline(int* out, const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    twoends::finish(twoends(out, l, nl, r, nr), 0);
}

// Two merges from both ends, run side by side, step for step while both
// have steps left: four chains of loads and compares where one merge has
// two. Inlined, so that both merges' state stays in registers.
[[gnu::always_inline]] inline void sidebyside(twoends first, twoends second)
{
    const std::size_t both = std::min(first.steps(), second.steps());
    for (const int* const stop = first.front() + both; first.front() != stop;) {
        first.step();
        second.step();
    }
    twoends::finish(first, both);
    twoends::finish(second, both);
}

// mergeinline for the calls whose counts are known only at run time, one
// copy of it. A merge of tuning.vectormin values or more is done in
// vectors where the machine has them; else one of tuning.splitmin values or
// more is split at the middle of its output into two merges, run side by
// side.
[[gnu::noinline]] void mergeoutline(int* out, const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    const std::size_t n = std::size_t{nl} + nr;
    if (n >= tuning.vectormin) {
        if (const vectorfn vector = vectormerge()) {
            mergerest rest[2];
            vector(out, l, nl, r, nr, splitat(l, nl, r, nr, n / 2), rest);
            seamvector(n, rest[0].nl + rest[0].nr + rest[1].nl + rest[1].nr,
                       std::max(std::min(rest[0].nl, rest[0].nr), std::min(rest[1].nl, rest[1].nr)));
            sidebyside(twoends(rest[0].out, rest[0].l, rest[0].nl, rest[0].r, rest[0].nr),
                       twoends(rest[1].out, rest[1].l, rest[1].nl, rest[1].r, rest[1].nr));
            return;
        }
    }
    if (n < std::max<std::size_t>(tuning.splitmin, 2)) {
        mergeinline(out, l, nl, r, nr);
        return;
    }
    const std::size_t h = n / 2;
    const std::size_t k = splitat(l, nl, r, nr, h);
    sidebyside(twoends(out, l, k, r, h - k), twoends(out + h, l + k, nl - k, r + (h - k), nr - (h - k)));
}

// Where the arrays of one call live: its left and its right copy, and the
// arrays that its left and its right half merge into.
struct places {
    int* left;
    int* right;
    int* merged[2];
};

// One depth of the recursion in the sort's table. Its calls take turns with
// the same places in the sort's block, inblock; or, at a wide depth, each
// lays its own out in its window of the region, with its result at the
// window's right end when rightend is set, else at its left end
// (docs/mergesort.md, "Where each array lives").
struct depth {
    places inblock;
    bool wide;
    bool rightend;
};

// The most depths that hold calls on two or more values: a 32-bit count
// halves (the larger half) 31 times before its calls are on two values, at
// depth 31 when it is 2^31 or more. Single values, below, take no array.
constexpr int depths = 32;

// A count of values known when compiling: calls on four values up to
// tuning.fixedmax, the most numerous after those on two or three, get a body
// of their own with the copies and the merge unrolled. Each such body adds
// to the code that must be loaded before the program can say anything, even
// under a limit on its address space.
template <std::uint32_t k> using fixed = std::integral_constant<std::uint32_t, k>;
static_assert(tuning.fixedmax <= 32, "a body for each count up to fixedmax is compiled");
// Their merges are scalar, inlined where the counts are known.
static_assert(tuning.vectormin > tuning.fixedmax, "merges in vectors are of more values than a fixed body's");

// The counts of the two halves of a call on n values: the left takes the
// extra value of an odd count. A fixed count halves into fixed counts.
inline std::uint32_t lefthalf(std::uint32_t n)
{
    return n - (n >> 1);
}
inline std::uint32_t righthalf(std::uint32_t n)
{
    return n >> 1;
}
template <std::uint32_t k> fixed<k - k / 2> lefthalf(fixed<k> /*n*/)
{
    return {};
}
template <std::uint32_t k> fixed<k / 2> righthalf(fixed<k> /*n*/)
{
    return {};
}

// The places of a call on n values at depth d whose merged array goes to
// result: the block's for that depth, or at a wide depth those of the call's
// window of 3n + stagger values in the region, which holds result at one
// end, the two copies at the other, and its halves' windows in what lies
// between and over result, which is free until the merge. The halves put
// their results at the other end of their windows, so that they fall between
// the copies and result (docs/mergesort.md, "Where each array lives").
// A window's places are laid out in scratch.
inline const places& placesof(std::uint32_t n, const depth* d, int* result, places& scratch)
{
    if (!d->wide)
        return d->inblock;
    const std::uint32_t nl = lefthalf(n);
    places& at = scratch;
    if (d->rightend) {
        // [left right | lresult rresult | stagger | result]
        at.left = result - 2 * std::size_t{n} - stagger;
        at.merged[0] = result - n - stagger;
        at.merged[1] = result - n - stagger + nl;
    } else {
        // [result | stagger | rresult lresult | left right]
        at.left = result + 2 * std::size_t{n} + stagger;
        at.merged[0] = result + 2 * std::size_t{n} + stagger - nl;
        at.merged[1] = result + n + stagger;
    }
    at.right = at.left + nl;
    return at;
}

// Takes at, room for n values, as one of the sort's arrays. The room was
// set aside when the sort began, so this cannot fail.
inline int* take(int* at, std::size_t n)
{
    seamtake(at, n);
    return at;
}

// Gives back one half of a call: the array that sorting the half's copy
// handed back, when that is not the copy itself, and then the copy.
inline void release(const int* sorted, const int* half)
{
    if (sorted != half)
        seamgive(sorted);
    seamgive(half);
}

// Takes the left copy of nl values and the right copy of nr at the places
// of at, and fills them from a[0, nl) and a[nl, nl + nr).
inline void split(const int* a, std::uint32_t nl, std::uint32_t nr, const places& at, int*& left, int*& right)
{
    left = take(at.left, nl);
    right = take(at.right, nr);
    copyrun(left, a, nl);
    copyrun(right, a + nl, nr);
}

// sortcall on two values, written out: the same two copies, the same test,
// and for an inverted pair the same new array that a merge would make, but
// none of the general call's loops. Calls on two or three values are half to
// two thirds of the calls on two or more values. Without tuning.smallbodies
// the general body takes them, and those on three.
int* sorttwo(int* a, const places& at, int* result)
{
    int *left, *right;
    split(a, 1, 1, at, left, right);
    const int x = left[0], y = right[0];
    // In order, a already holds the pair as it is.
    int* out = a;
    if (x > y) {
        out = take(result, 2);
        out[0] = y;
        out[1] = x;
    }
    seamgive(left);
    seamgive(right);
    return out;
}

int* sortcall(int* a, std::uint32_t n, const depth* d, int* result);
template <class count> int* sortbody(int* a, count n, const places& at, const depth* below, int* result);

// The halves of a call: a half of a fixed count goes to the body written or
// compiled for its count, where the tunables keep one, a half of a count
// known only at run time to the dispatch.
inline int* sorthalf(int* a, fixed<2> /*n*/, const depth* d, int* result)
{
    if (!tuning.smallbodies)
        return sortcall(a, 2, d, result);
    places scratch;
    return sorttwo(a, placesof(2, d, result, scratch), result);
}

// sortcall on three values, written out the same way: copies of two and one,
// the pair sorted as a half at below, the next depth, and the merge of
// 2 + 1 values done inline into the same new array a merge would make.
int* sortthree(int* a, const places& at, const depth* below, int* result)
{
    int *left, *right;
    split(a, 2, 1, at, left, right);
    const int* const sl = sorthalf(left, fixed<2>{}, below, at.merged[0]);
    const int x = sl[0], y = sl[1], z = right[0];
    int* out = a;
    if (y > z) {
        out = take(result, 3);
        // z goes before y; ties with x go to x, the left run's.
        const bool zfirst = z < x;
        out[0] = zfirst ? z : x;
        out[1] = zfirst ? x : z;
        out[2] = y;
    } else {
        // z, a's last, stays; the pair may have come back in an array of
        // its own.
        a[0] = x;
        a[1] = y;
    }
    release(sl, left);
    seamgive(right);
    return out;
}

[[maybe_unused]] inline int* sorthalf(int* a, fixed<3> /*n*/, const depth* d, int* result)
{
    if (!tuning.smallbodies)
        return sortcall(a, 3, d, result);
    places scratch;
    return sortthree(a, placesof(3, d, result, scratch), d + 1, result);
}
inline int* sorthalf(int* a, std::uint32_t n, const depth* d, int* result)
{
    return sortcall(a, n, d, result);
}
template <std::uint32_t m>
requires(m >= 4) int* sorthalf(int* a, fixed<m> n, const depth* d, int* result)
{
    if (m > tuning.fixedmax)
        return sortcall(a, m, d, result);
    places scratch;
    return sortbody(a, n, placesof(m, d, result, scratch), d + 1, result);
}

// mergesort on a[0, n), n >= 4 (n >= 2 without the bodies for two and
// three): its copies go to the places of at, its halves are sorted at below,
// the next depth, and its own merged array, when it makes one, goes to
// result. count is std::uint32_t, or fixed<n> for a count up to
// tuning.fixedmax, whose copies and merge then unroll.
template <class count> int* sortbody(int* a, count n, const places& at, const depth* below, int* result)
{
    assert(n >= (tuning.smallbodies ? 4u : 2u));
    const auto nl = lefthalf(n);
    const auto half = righthalf(n);

    int *left, *right;
    split(a, nl, half, at, left, right);
    const int* const sl = sorthalf(left, nl, below, at.merged[0]);
    const int* const sr = sorthalf(right, half, below, at.merged[1]);

    int* out = a;
    if (sl[nl - 1] > sr[0]) {
        out = take(result, n);
        if constexpr (std::is_same_v<count, std::uint32_t>)
            mergeoutline(out, sl, nl, sr, half);
        else
            mergeinline(out, sl, nl, sr, half);
    } else {
        // Already in order: no merge, and a becomes the result.
        copyrun(a, sl, nl);
        copyrun(a + nl, sr, half);
    }
    release(sl, left);
    release(sr, right);
    return out;
}

// The body compiled for a count of n values, lo <= n < hi: found by halving
// the range, a comparison a level, where a chain would compare once a count.
template <std::uint32_t lo, std::uint32_t hi>
int* sortfixed(int* a, std::uint32_t n, const places& at, const depth* below, int* result)
{
    static_assert(lo < hi);
    assert(lo <= n && n < hi);
    if constexpr (hi - lo == 1) {
        return sortbody(a, fixed<lo>{}, at, below, result);
    } else {
        constexpr std::uint32_t mid = lo + (hi - lo) / 2;
        if (n < mid)
            return sortfixed<lo, mid>(a, n, at, below, result);
        return sortfixed<mid, hi>(a, n, at, below, result);
    }
}

// mergesort on a[0, n), n >= 2, for a call at depth d, whose merged array,
// when it makes one, goes to result: the calls on two values up to
// tuning.fixedmax go to the bodies written or compiled for their count,
// where the tunables keep them, the rest to the general one.
int* sortcall(int* a, std::uint32_t n, const depth* d, int* result)
{
    // Without the bodies for two and three, the general body's halves can
    // be single values.
    if (!tuning.smallbodies) {
        if (n < 2)
            return a;
    }
    assert(n >= 2);
    places scratch;
    const places& at = placesof(n, d, result, scratch);
    switch (n) {
    case 2:
        if (tuning.smallbodies)
            return sorttwo(a, at, result);
        break;
    case 3:
        if (tuning.smallbodies)
            return sortthree(a, at, d + 1, result);
        break;
    case 4:
        if (tuning.fixedmax >= 4)
            return sortbody(a, fixed<4>{}, at, d + 1, result);
        break;
    case 5:
        if (tuning.fixedmax >= 5)
            return sortbody(a, fixed<5>{}, at, d + 1, result);
        break;
    default: break;
    }
    // The bodies for six values up to fixedmax, or for six alone where
    // there are none, which no count then reaches.
    constexpr std::uint32_t fixedend = std::max<std::uint32_t>(tuning.fixedmax + 1, 7);
    if (n >= 6 && n <= tuning.fixedmax)
        return sortfixed<6, fixedend>(a, n, at, d + 1, result);
    return sortbody(a, n, at, d + 1, result);
}

// Lays out the block for a sort of n values at block, filling in table, and
// returns its size in values; with block nullptr it only counts, and the
// two passes lay out the same. A sort of up to blockmax values has every
// depth wide, so that its storage is no larger than its live peak. In a
// larger one, each depth where a call's copies fit the limit gets the two
// copies and its halves' two merged arrays in the block, at the largest size
// a call there can have: the small calls, most of them, then find their
// places in the table instead of working them out from their windows (the
// benchmarks' noblock variant, blockmax 0, measures what that buys). The
// depths above are wide. Single values merge nothing.
std::size_t layout(std::uint32_t n, int* block, depth* table)
{
    std::size_t size = 0;
    auto lay = [&](std::uint32_t count) -> int* {
        assert(count <= blockmax);
        int* const at = block != nullptr ? block + size : nullptr;
        size += count;
        return at;
    };
    std::uint32_t most = n; // the largest count of a call at depth d
    for (int d = 0; most >= 2; ++d) {
        assert(d < depths);
        const std::uint32_t larger = lefthalf(most);
        places& in = table[d].inblock;
        if (n <= blockmax || larger > blockmax) {
            table[d].wide = true;
            table[d].rightend = d % 2 == 1;
        } else {
            in.left = lay(larger);
            in.right = lay(righthalf(most));
            if (larger >= 2) {
                in.merged[0] = lay(larger);
                in.merged[1] = lay(larger);
            }
        }
        most = larger;
    }
    return size;
}

// The whole, aligned huge pages within p[0, n): where they start, and their
// length in bytes, 0 where there is none.
struct span {
    char* at;
    std::size_t bytes;
};
span wholehuge(int* p, std::size_t n)
{
    // No kernel's huge page is smaller than s390x's 1 MiB, so a smaller
    // array holds none: it is done with before the C library is asked for
    // the page size, whose code is a page more to fault in (over 300 runs
    // of the program on 1 000 numbers, 1.0 fault more on average).
    char* const first = reinterpret_cast<char*>(p);
    const std::size_t bytes = n * sizeof(int);
    if (bytes < std::size_t{1} << 20)
        return {first, 0};
    const std::uintptr_t huge = hugepage();
    // The whole huge pages start at the first boundary at or after first:
    // worked out as a distance from first, since rounding first's address
    // up wraps to 0 past the top of a 32-bit address space.
    const auto lead = static_cast<std::size_t>((huge - reinterpret_cast<std::uintptr_t>(first) % huge) % huge);
    if (lead >= bytes)
        return {first, 0};
    return {first + lead, (bytes - lead) / huge * huge};
}

// Asks the kernel to back the whole, aligned huge pages within p[0, n)
// with huge pages, where it offers them: each is then faulted in once, not
// once a base page, and takes one entry of the TLB. Only advice: whatever
// the kernel makes of it, the array holds the same. Only with
// tuning.hugepages. The storage's advice is reported at the seam.
void hugepages(int* p, std::size_t n, bool storage)
{
    const span whole = wholehuge(p, n);
    if (whole.bytes == 0)
        return;
    if (storage)
        seamadvise(whole.at, whole.bytes);
    ::madvise(whole.at, whole.bytes, MADV_HUGEPAGE);
}

// Whether the result of a sort whose storage holds n values goes to an
// array of its own and the storage back to the heap whole (keptmin,
// keptmax in merge.h).
bool copiesout(std::uint64_t n)
{
    return n * sizeof(int) > keptmin && n * sizeof(int) <= keptmax;
}

// The slack, in values, that a storage of n values is given so that it can
// start on a huge page boundary and hold all the whole huge pages its size
// allows, wherever the heap puts it: one huge page, for a storage of one or
// more whose result is copied out (one shrunk to its result must start
// where the heap's array does). Where the heap put it, a storage of one and
// a half huge pages held a whole one about half the time, and was faulted
// in 4 KiB pages the rest (docs/performance.md, "Sort after sort"). The
// slack is never written: it costs address space, not memory. Only with
// tuning.hugepages; as in hugepages, no size is looked up for a storage
// smaller than the smallest huge page any kernel has.
std::uint64_t slackfor(std::uint64_t n)
{
    if (!tuning.hugepages || !copiesout(n) || n * sizeof(int) < std::uint64_t{1} << 20)
        return 0;
    const std::uint64_t huge = hugepage();
    return n * sizeof(int) >= huge ? huge / sizeof(int) : 0;
}

// The first place at or after p that starts a huge page, for a storage given
// slack values of slack; p itself where there is none. Worked out as a
// distance from p, which cannot wrap past the top of the address space.
int* aligned(int* p, std::uint64_t slack)
{
    if (slack == 0)
        return p;
    const auto huge = static_cast<std::uintptr_t>(slack * sizeof(int));
    const std::uintptr_t lead = (huge - reinterpret_cast<std::uintptr_t>(p) % huge) % huge;
    // The heap's blocks are aligned for any type, so the distance is in
    // whole values.
    assert(lead % sizeof(int) == 0);
    return p + lead / sizeof(int);
}

} // namespace

int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    // The sum is formed in 64 bits: two 32-bit counts can add up past 2^32,
    // which a 32-bit size_t would wrap.
    int* out = newrun(std::uint64_t{nl} + nr);
    if (out != nullptr)
        mergeoutline(out, l, nl, r, nr);
    return out;
}

int* mergesort(int* a, std::uint32_t n)
{
    // sortcall needs two values or more; with fewer there is nothing to
    // take, so nothing can fail.
    if (n < 2)
        return a;
    // All the sort's arrays live in one heap array, its storage, taken
    // before anything is sorted, a huge page into it at most (slackfor):
    // first the first call's window, whose first n values are the result,
    // then the block. A first call whose copies are in the block
    // needs only the result of its window. The size is formed in 64 bits,
    // where 3n cannot wrap, and newrun refuses what then does not fit in
    // size_t before the heap is asked.
    depth table[depths] = {};
    const std::size_t blocksize = layout(n, nullptr, table);
    const std::uint64_t whole = (table[0].wide ? 3 * std::uint64_t{n} + stagger : n) + blocksize;
    const std::uint64_t slack = slackfor(whole);
    int* const taken = newrun(whole + slack);
    if (taken == nullptr)
        return nullptr;
    int* const store = aligned(taken, slack);
    const auto size = static_cast<std::size_t>(whole);
    const std::size_t window = size - blocksize;
    [[maybe_unused]] const std::size_t laid = layout(n, store + window, table);
    assert(laid == blocksize); // so no place runs past the store's end
    seamstore(store, size, store + window);
    if (tuning.hugepages)
        hugepages(store, size, true);
    int* const out = sortcall(a, n, table, store);
    if (out == a) {
        std::free(taken);
        return a;
    }
    if (!copiesout(whole)) {
        // The result is a heap array of its own size: what follows it goes
        // back. Where the heap cannot shrink it, the whole array holds it.
        assert(store == taken);
        int* const shrunk = static_cast<int*>(std::realloc(taken, n * sizeof(int)));
        return shrunk != nullptr ? shrunk : taken;
    }
    // The result goes to an array of its own size, and the storage back to
    // the heap whole, which then keeps the next storage of its size.
    int* const fit = newrun(n);
    if (fit == nullptr) {
        // The heap's array holds the result all the same, moved to its start.
        std::memmove(taken, store, n * sizeof(int));
        return taken;
    }
    // The result's array is as fresh as the storage was, and faults in as
    // many pages, unless they are huge.
    if (tuning.hugepages)
        hugepages(fit, n, false);
    copyrun(fit, store, n);
    std::free(taken);
    return fit;
}
