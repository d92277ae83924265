#include "merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

int* newrun(std::size_t n)
{
    return static_cast<int*>(std::malloc(n != 0 ? n * sizeof(int) : 1));
}

namespace {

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

// Releases one half of a mergesort call: the array that sorting the half's
// copy handed back, when that is not the copy itself (nullptr when the sort
// failed or never ran), and then the copy.
inline void release(int* sorted, int* half)
{
    if (sorted != half)
        std::free(sorted);
    std::free(half);
}

// Allocates the left copy of nl values and then the right copy of nr, and
// fills them from a[0, nl) and a[nl, nl + nr). Returns false, holding
// nothing, when either allocation fails.
inline bool split(const int* a, std::uint32_t nl, std::uint32_t nr, int*& left, int*& right)
{
    left = newrun(nl);
    if (left == nullptr)
        return false;
    right = newrun(nr);
    if (right == nullptr) {
        std::free(left);
        return false;
    }
    copy(left, a, nl);
    copy(right, a + nl, nr);
    return true;
}

} // namespace

int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    // The sum is formed in size_t: two 32-bit counts can add up past 2^32.
    const std::size_t n = std::size_t{nl} + nr;
    int* out = newrun(n);
    if (out == nullptr)
        return nullptr;

    // Merge from both ends at once: the front takes the smaller head, the
    // back the larger tail, one comparison per value placed. Ties go to the
    // left run at the front and to the right run at the back, which keeps
    // the merge stable. Each end writes both of its candidates, the one that
    // loses the comparison into the next slot inward, where that end's next
    // step, or the middle below, overwrites it. That costs a store but saves
    // a select, and the outcome of comparing random data is a coin toss that
    // a branch would lose half the time.
    //
    // In t steps neither end can run past the shorter run unless t exceeds
    // it, and the ends stay apart, stray stores included, while 2t + 2 <= n.
    // So min(nl, nr) - 1 steps need no checks at all.
    const int* lf = l;
    const int* rf = r;
    std::size_t il = nl, ir = nr; // where the back stands in each run
    int* of = out;
    int* oe = out + n; // one past the back's next slot
    const std::size_t steps = std::min(nl, nr);
    int* const stop = steps > 1 ? out + (steps - 1) : out;
    while (of != stop) {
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
        copy(of, lf, static_cast<std::size_t>(lb - lf));
    if (rf != rb)
        copy(of, rf, static_cast<std::size_t>(rb - rf));
    return out;
}

namespace {

// mergesort on two values, written out: the same two copies, the same test,
// and for an inverted pair the same new array that locmerge would make, but
// none of the general call's loops. Calls on two or three values are half to
// two thirds of the calls on two or more values.
int* sorttwo(int* a)
{
    int *left, *right;
    if (!split(a, 1, 1, left, right))
        return nullptr;
    const int x = left[0], y = right[0];
    int* out = a;
    if (x > y) {
        out = newrun(2);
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

// mergesort on three values, written out the same way: copies of two and
// one, the pair sorted by sorttwo, and the merge of 2 + 1 values done inline
// into the same new array locmerge would make.
int* sortthree(int* a)
{
    int *left, *right;
    if (!split(a, 2, 1, left, right))
        return nullptr;
    int* sl = sorttwo(left);
    int* out = nullptr;
    if (sl != nullptr) {
        const int x = sl[0], y = sl[1], z = right[0];
        if (y > z) {
            out = newrun(3);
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
    release(sl, left);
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
    if (n == 3)
        return sortthree(a);

    // The left part takes the extra value of an odd count.
    const std::uint32_t half = n >> 1;
    const std::uint32_t nl = n - half;

    int *left, *right;
    if (!split(a, nl, half, left, right))
        return nullptr;

    // Once one side has failed the other is not sorted at all: the result is
    // nullptr either way, and a is still untouched.
    int* sl = mergesort(left, nl);
    int* sr = sl != nullptr ? mergesort(right, half) : nullptr;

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
