#include "merge.h"

#include "seam.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

int* newrun(std::size_t n)
{
    // A count whose size in bytes does not fit in size_t would wrap to a
    // small block.
    if (n > SIZE_MAX / sizeof(int))
        return nullptr;
    return static_cast<int*>(std::malloc(n != 0 ? n * sizeof(int) : 1));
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

// Merges the ascending runs l[0, nl) and r[0, nr) into out, which holds
// nl + nr values and overlaps neither. Equal values are taken from l first.
// Always inlined, so that for counts known when compiling the loops unroll;
// mergeoutline is the one copy for counts known only at run time. The loop
// merges from both ends at once, one comparison and no branch a value:
// docs/mergesort.md, "The merge loop", argues why it is right and stable.
[[gnu::always_inline]] inline void mergeinline(int* out, const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    const std::size_t n = std::size_t{nl} + nr;
    assert(disjoint(out, n, l, nl) && disjoint(out, n, r, nr));

    // min(nl, nr) - 1 steps from both ends need no bound checks.
    const int* lf = l;
    const int* rf = r;
    std::size_t il = nl, ir = nr; // where the back stands in each run
    int* of = out;
    int* oe = out + n; // one past the back's next slot
    const std::size_t steps = std::min(nl, nr);
    int* const stop = steps > 1 ? out + (steps - 1) : out;
    while (of != stop) {
        // The four slots this step stores into are apart: 2t + 4 <= n after
        // t steps.
        assert(oe - of >= 4);
        const int x = *lf, y = *rf;
        const std::size_t takeleft = x <= y;
        of[0] = y;
        of[1 - takeleft] = x;
        lf += takeleft;
        rf += 1 - takeleft;
        ++of;

        const int u = l[il - 1], w = r[ir - 1];
        const std::size_t takeright = u <= w;
        oe[-1] = u;
        oe[static_cast<std::ptrdiff_t>(takeright) - 2] = w;
        ir -= takeright;
        il += takeright - 1;
        --oe;
    }
    const int* lb = l + il;
    const int* rb = r + ir;
    // Each step placed one value at either end, so what the runs have left
    // is exactly what fits between the ends.
    const auto left = static_cast<std::size_t>((lb - lf) + (rb - rf));
    assert(left == static_cast<std::size_t>(oe - of));
    seammiddle(left);

    // What lies between the two ends, stray stores and all, is filled by the
    // merge of what is left of each run: two or three values when the runs
    // differ in length by at most one, as mergesort's halves do.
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

// mergeinline, out of line: for the calls whose counts are known only at
// run time, one copy of the loop.
[[gnu::noinline]] void mergeoutline(int* out, const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    mergeinline(out, l, nl, r, nr);
}

// Where the arrays of the calls at one depth of the recursion live in the
// sort's own block: the left and the right copy of the one call at that
// depth that is running, and the merged array of the one that was its
// parent's left half and of the one that was its right half. nullptr for an
// array that is too large for the block and comes from the heap.
struct places {
    int* left;
    int* right;
    int* merged[2];
};

// The most depths that hold calls on two or more values: a 32-bit count
// halves (the larger half) 31 times before its calls are on two values, at
// depth 31 when it is 2^31 or more. Single values, below, take no array.
constexpr int depths = 32;

// Takes room for n values: place, where the block has room for the array,
// or else a new heap array. Returns nullptr when the heap says no.
inline int* take(int* place, std::size_t n)
{
    int* p = place != nullptr ? place : newrun(n);
    if (p != nullptr)
        seamtake(p, n, place != nullptr);
    return p;
}

// Gives back p, taken with take for place: a heap array goes back to the
// heap. nullptr, from a sort that failed or never ran, is nothing.
inline void give(int* p, const int* place)
{
    if (p == nullptr)
        return;
    seamgive(p);
    if (p != place)
        std::free(p);
}

// Gives back one half of a call: the array that sorting the half's copy
// handed back, when that is not the copy itself, and then the copy. Either
// lives at its place in the block or on the heap.
inline void release(int* sorted, const int* sortedplace, int* half, const int* halfplace)
{
    if (sorted != half)
        give(sorted, sortedplace);
    give(half, halfplace);
}

// Takes the left copy of nl values and then the right copy of nr at the
// places of p, and fills them from a[0, nl) and a[nl, nl + nr). Returns
// false, holding nothing, when either cannot be had.
inline bool split(const int* a, std::uint32_t nl, std::uint32_t nr, const places* p, int*& left, int*& right)
{
    left = take(p->left, nl);
    if (left == nullptr)
        return false;
    right = take(p->right, nr);
    if (right == nullptr) {
        give(left, p->left);
        return false;
    }
    copyrun(left, a, nl);
    copyrun(right, a + nl, nr);
    return true;
}

// sortat on two values, written out: the same two copies, the same test,
// and for an inverted pair the same new array that a merge would make, but
// none of the general call's loops. Calls on two or three values are half to
// two thirds of the calls on two or more values.
int* sorttwo(int* a, const places* p, int* place)
{
    int *left, *right;
    if (!split(a, 1, 1, p, left, right))
        return nullptr;
    const int x = left[0], y = right[0];
    int* out = a;
    if (x > y) {
        out = take(place, 2);
        if (out != nullptr) {
            out[0] = y;
            out[1] = x;
        }
    } else {
        a[0] = x;
        a[1] = y;
    }
    give(left, p->left);
    give(right, p->right);
    return out;
}

// sortat on three values, written out the same way: copies of two and one,
// the pair sorted by sorttwo, and the merge of 2 + 1 values done inline into
// the same new array a merge would make.
int* sortthree(int* a, const places* p, int* place)
{
    int *left, *right;
    if (!split(a, 2, 1, p, left, right))
        return nullptr;
    int* const sortedplace = p[1].merged[0];
    int* sl = sorttwo(left, p + 1, sortedplace);
    int* out = nullptr;
    if (sl != nullptr) {
        const int x = sl[0], y = sl[1], z = right[0];
        if (y > z) {
            out = take(place, 3);
            if (out != nullptr) {
                // z goes before y; ties with x go to x, the left run's.
                const bool zfirst = z < x;
                out[0] = zfirst ? z : x;
                out[1] = zfirst ? x : z;
                out[2] = y;
            }
        } else {
            a[0] = x;
            a[1] = y;
            a[2] = z;
            out = a;
        }
    }
    release(sl, sortedplace, left, p->left);
    give(right, p->right);
    return out;
}

// A count of values known when compiling: calls on four or five values, the
// most numerous after those on two or three, get a body of their own with
// the copies and the merge unrolled. Each such body adds to the code that
// must be loaded before the program can say anything, even under a limit on
// its address space, so there are only two.
template <std::uint32_t k> using fixed = std::integral_constant<std::uint32_t, k>;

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

int* sortcall(int* a, std::uint32_t n, const places* p, int* place);

// The halves of a call: a fixed call's are on two or three values, a run-time
// call's go to the dispatch.
inline int* sorthalf(int* a, fixed<2> /*n*/, const places* p, int* place)
{
    return sorttwo(a, p, place);
}
inline int* sorthalf(int* a, fixed<3> /*n*/, const places* p, int* place)
{
    return sortthree(a, p, place);
}
inline int* sorthalf(int* a, std::uint32_t n, const places* p, int* place)
{
    return sortcall(a, n, p, place);
}

// mergesort on a[0, n), n >= 4, for a call at the depth of p: its copies go
// to p's places, its children's merged arrays to the places of the depth
// below, and its own merged array, when it makes one, to place (nullptr:
// the heap). count is std::uint32_t, or fixed<n> for a count of 4 or 5,
// whose copies and merge then unroll.
template <class count> int* sortbody(int* a, count n, const places* p, int* place)
{
    assert(n >= 4);
    const auto nl = lefthalf(n);
    const auto half = righthalf(n);

    int *left, *right;
    if (!split(a, nl, half, p, left, right))
        return nullptr;

    // Once one side has failed the other is not sorted at all: the result is
    // nullptr either way, and a is still untouched.
    int* const lplace = p[1].merged[0];
    int* const rplace = p[1].merged[1];
    int* sl = sorthalf(left, nl, p + 1, lplace);
    int* sr = sl != nullptr ? sorthalf(right, half, p + 1, rplace) : nullptr;

    int* out = nullptr;
    if (sl != nullptr && sr != nullptr) {
        if (sl[nl - 1] > sr[0]) {
            out = take(place, n);
            if (out != nullptr) {
                if constexpr (std::is_same_v<count, std::uint32_t>)
                    mergeoutline(out, sl, nl, sr, half);
                else
                    mergeinline(out, sl, nl, sr, half);
            }
        } else {
            // Already in order: no merge, and a becomes the result.
            copyrun(a, sl, nl);
            copyrun(a + nl, sr, half);
            out = a;
        }
    }
    release(sl, lplace, left, p->left);
    release(sr, rplace, right, p->right);
    return out;
}

// mergesort on a[0, n), n >= 2, for a call at the depth of p: the calls on
// two to five values go to the bodies written or compiled for their count,
// the rest to the general one.
int* sortcall(int* a, std::uint32_t n, const places* p, int* place)
{
    assert(n >= 2);
    switch (n) {
    case 2: return sorttwo(a, p, place);
    case 3: return sortthree(a, p, place);
    case 4: return sortbody(a, fixed<4>{}, p, place);
    case 5: return sortbody(a, fixed<5>{}, p, place);
    default: return sortbody(a, n, p, place);
    }
}

// Lays out the block for a sort of n values at block, filling in table, and
// returns its size in values; with block nullptr it only counts, and the
// two passes lay out the same. At each depth, from the first where they fit,
// go the two copies and the two merged arrays at the largest size a call
// there can have; the first call's own merged array is the result and comes
// from the heap, and single values merge nothing.
std::size_t layout(std::uint32_t n, int* block, places* table)
{
    std::size_t size = 0;
    auto lay = [&](std::uint32_t count) -> int* {
        if (count == 0 || count > arenamax)
            return nullptr;
        int* const at = block != nullptr ? block + size : nullptr;
        size += count;
        return at;
    };
    std::uint32_t most = n; // the largest count of a call at depth d
    for (int d = 0; most >= 2; ++d) {
        assert(d < depths);
        const std::uint32_t larger = most - (most >> 1);
        table[d].left = lay(larger);
        table[d].right = lay(most >> 1);
        if (larger >= 2) {
            assert(d + 1 < depths);
            table[d + 1].merged[0] = lay(larger);
            table[d + 1].merged[1] = lay(larger);
        }
        most = larger;
    }
    return size;
}

} // namespace

int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    // The sum is formed in size_t: two 32-bit counts can add up past 2^32.
    int* out = newrun(std::size_t{nl} + nr);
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
    places table[depths] = {};
    const std::size_t size = layout(n, nullptr, table);
    int* block = nullptr;
    if (size > 0) {
        block = newrun(size);
        if (block == nullptr)
            return nullptr;
        [[maybe_unused]] const std::size_t laid = layout(n, block, table);
        assert(laid == size); // so no place runs past the block's end
    }
    int* const out = sortcall(a, n, table, nullptr);
    std::free(block);
    return out;
}
