#include "merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Allocates room for n values. A request for none still asks for one byte, so
// that nullptr always means the heap said no.
int* alloc(std::size_t n)
{
    return static_cast<int*>(std::malloc(n != 0 ? n * sizeof(int) : 1));
}

// Copies n values from src to dst, which do not overlap. Most copies in a
// sort are of a handful of values, where a call to memcpy costs more than
// the move itself.
inline void copy(int* dst, const int* src, std::size_t n)
{
    if (n <= 4) {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = src[i];
        return;
    }
    std::memcpy(dst, src, n * sizeof(int));
}

// Releases one half of a mergesort call: its copy, and the array that sorting
// the copy handed back when that is a different one (nullptr when the sort
// failed or never ran).
inline void release(int* sorted, int* copy)
{
    if (sorted != copy)
        std::free(sorted);
    std::free(copy);
}

} // namespace

int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    // The sum is formed in size_t: two 32-bit counts can add up past 2^32.
    const std::size_t n = std::size_t{nl} + nr;
    int* out = alloc(n);
    if (out == nullptr)
        return nullptr;

    // Merge from both ends at once: the front takes the smaller head, the
    // back the larger tail, one comparison per value placed. In t steps the
    // front can empty neither run unless t exceeds the shorter one, and the
    // same holds for the back, so min(nl, nr) steps need no bound checks; and
    // since 2t <= n the two ends place disjoint values. Ties go to the left
    // run at the front and to the right run at the back, which keeps the
    // merge stable. The selects are arithmetic so that the compiler emits
    // conditional moves: the outcome of a comparison of random data is a
    // coin toss that a branch predictor loses half the time.
    const int* lf = l;
    const int* rf = r;
    const int* lb = l + nl;
    const int* rb = r + nr;
    int* of = out;
    int* ob = out + n;
    for (std::size_t t = std::min(nl, nr); t != 0; --t) {
        const int x = *lf, y = *rf;
        const bool takeright = y < x;
        *of++ = takeright ? y : x;
        rf += takeright;
        lf += !takeright;

        const int u = lb[-1], w = rb[-1];
        const bool takeleft = u > w;
        *--ob = takeleft ? u : w;
        lb -= takeleft;
        rb -= !takeleft;
    }

    // What lies between the two ends is the merge of what is left of each
    // run: at most one value when the runs differ in length by at most one,
    // as mergesort's halves do.
    while (lf != lb && rf != rb) {
        if (*lf > *rf)
            *of++ = *rf++;
        else
            *of++ = *lf++;
    }
    // At most one run has values left; they go over in one block.
    if (lf != lb)
        copy(of, lf, static_cast<std::size_t>(lb - lf));
    if (rf != rb)
        copy(of, rf, static_cast<std::size_t>(rb - rf));
    return out;
}

namespace {

// mergesort on two values, written out: the same two copies, the same test,
// and for an inverted pair the same new array that locmerge would make, but
// none of the general call's loops. Half of all calls in a large sort are on
// two values.
int* sorttwo(int* a)
{
    int* left = alloc(1);
    if (left == nullptr)
        return nullptr;
    int* right = alloc(1);
    if (right == nullptr) {
        std::free(left);
        return nullptr;
    }
    const int x = a[0], y = a[1];
    left[0] = x;
    right[0] = y;
    int* out = a;
    if (x > y) {
        out = alloc(2);
        if (out != nullptr) {
            out[0] = y;
            out[1] = x;
        }
    } else {
        a[0] = x;
        a[1] = y;
    }
    std::free(left);
    std::free(right);
    return out;
}

} // namespace

int* mergesort(int* a, std::uint32_t n)
{
    if (n < 2)
        return a;
    if (n == 2)
        return sorttwo(a);

    // The left part takes the extra value of an odd count.
    const std::uint32_t half = n >> 1;
    const std::uint32_t nl = n - half;

    int* left = alloc(nl);
    if (left == nullptr)
        return nullptr;
    int* right = alloc(half);
    if (right == nullptr) {
        std::free(left);
        return nullptr;
    }
    copy(left, a, nl);
    copy(right, a + nl, half);

    // Once one side has failed the other is not sorted at all: the result is
    // nullptr either way, and a is still untouched. A single value is its
    // own sorted run, so those calls are skipped.
    int* sl = nl > 2 ? mergesort(left, nl) : nl == 2 ? sorttwo(left) : left;
    int* sr = sl == nullptr ? nullptr : half > 2 ? mergesort(right, half) : half == 2 ? sorttwo(right) : right;

    int* out = nullptr;
    if (sl != nullptr && sr != nullptr) {
        if (sl[nl - 1] > sr[0]) {
            out = locmerge(sl, nl, sr, half);
        } else {
            // Already in order: no merge, and a becomes the result.
            copy(a, sl, nl);
            copy(a + nl, sr, half);
            out = a;
        }
    }
    release(sl, left);
    release(sr, right);
    return out;
}
