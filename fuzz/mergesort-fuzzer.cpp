// Bytes as values: mergesort must agree with std::sort and keep its pointer
// contract, and locmerge must agree with std::merge on two sorted runs.
//
// The first byte chooses how values are cut from the rest: four bytes each
// over the whole range, or one signed byte each so that ties are common. The
// second byte chooses where the locmerge input is split into two runs.
#include "merge.h"
#include "values.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 1 << 16)
        return -1;
    const bool narrow = (data[0] & 1) != 0;
    const std::uint8_t cut = data[1];
    data += 2;
    size -= 2;

    std::vector<int> v;
    if (narrow) {
        for (std::size_t i = 0; i < size; ++i)
            v.push_back(static_cast<std::int8_t>(data[i]));
    } else {
        // Little-endian, whatever the machine's order, so that the corpus
        // holds the same values on every architecture.
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            const std::uint32_t x = data[i] | std::uint32_t{data[i + 1]} << 8 | std::uint32_t{data[i + 2]} << 16 |
                                    std::uint32_t{data[i + 3]} << 24;
            v.push_back(static_cast<std::int32_t>(x));
        }
    }
    const auto n = static_cast<std::uint32_t>(v.size());
    std::vector<int> want = v;
    std::sort(want.begin(), want.end());

    int* a = heapcopy(v);
    int* r = mergesort(a, n);
    check(r != nullptr, "mergesort returned nullptr");
    check(std::equal(want.begin(), want.end(), r), "mergesort's result is not the sorted input");
    // When the given array comes back it holds the sorted values, which the
    // check on r has seen; a new array must leave the given one as it was.
    if (r != a) {
        check(std::equal(v.begin(), v.end(), a), "a new array came back, yet the given one changed");
        std::free(r);
    }
    if (std::is_sorted(v.begin(), v.end()))
        check(r == a, "sorted input came back in a new array");
    std::free(a);

    // Two sorted runs from the same values, split where the second byte says.
    const std::size_t nl = v.empty() ? 0 : cut % (v.size() + 1);
    std::vector<int> l(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(nl));
    std::vector<int> rr(v.begin() + static_cast<std::ptrdiff_t>(nl), v.end());
    std::sort(l.begin(), l.end());
    std::sort(rr.begin(), rr.end());
    std::vector<int> merged;
    std::merge(l.begin(), l.end(), rr.begin(), rr.end(), std::back_inserter(merged));
    int* lc = heapcopy(l);
    int* rc = heapcopy(rr);
    int* m = locmerge(lc, static_cast<std::uint32_t>(l.size()), rc, static_cast<std::uint32_t>(rr.size()));
    check(m != nullptr, "locmerge returned nullptr");
    check(std::equal(merged.begin(), merged.end(), m), "locmerge's result is not the merged runs");
    check(std::equal(l.begin(), l.end(), lc) && std::equal(rr.begin(), rr.end(), rc), "locmerge changed a run");
    std::free(m);
    std::free(lc);
    std::free(rc);
    return 0;
}
