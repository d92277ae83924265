#include "merge.h"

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

// Releases one half of a mergesort call: its copy, and the array that sorting
// the copy handed back when that is a different one (nullptr when the sort
// failed or never ran).
void release(int* sorted, int* copy)
{
    if (sorted != copy)
        std::free(sorted);
    std::free(copy);
}

} // namespace

int* locmerge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    // The sum is formed in size_t: two 32-bit counts can add up past 2^32.
    std::size_t n = std::size_t{nl} + nr;
    int* out = alloc(n);
    if (out == nullptr)
        return nullptr;

    std::size_t i = 0, j = 0, k = 0;
    while (i < nl && j < nr) {
        // Strictly greater takes from the right, so ties go left: stable.
        if (l[i] > r[j])
            out[k++] = r[j++];
        else
            out[k++] = l[i++];
    }
    // At most one run has values left; they go over in one block.
    if (i < nl)
        std::memcpy(out + k, l + i, (nl - i) * sizeof(int));
    if (j < nr)
        std::memcpy(out + k, r + j, (nr - j) * sizeof(int));
    return out;
}

int* mergesort(int* a, std::uint32_t n)
{
    if (n < 2)
        return a;

    // The left part takes the extra value of an odd count.
    std::uint32_t half = n >> 1;
    std::uint32_t nl = n - half;

    int* left = alloc(nl);
    if (left == nullptr)
        return nullptr;
    int* right = alloc(half);
    if (right == nullptr) {
        std::free(left);
        return nullptr;
    }
    std::memcpy(left, a, std::size_t{nl} * sizeof(int));
    std::memcpy(right, a + nl, std::size_t{half} * sizeof(int));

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
            std::memcpy(a, sl, std::size_t{nl} * sizeof(int));
            std::memcpy(a + nl, sr, std::size_t{half} * sizeof(int));
            out = a;
        }
    }
    release(sl, left);
    release(sr, right);
    return out;
}
