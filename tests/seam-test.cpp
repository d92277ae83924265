// The sort's allocation seam, watched: a build of the sort that reports each
// array it takes and gives back, whether from its own block or the heap.
// The traffic must be the algorithm's, event for event; no two live arrays
// may overlap; each merge's two ends must meet in the middle; the block holds no array larger than the limit; and what
// the sort hands its caller is the given array or a heap block.
#include "merge.h"
#include "model.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct live {
    const int* p;
    std::size_t n, number;
    bool own;
};

// What the seam saw while on: the traffic, the arrays still live, and
// whatever broke a rule.
struct watch {
    bool on = false;
    std::vector<traffic> events;
    std::vector<live> alive;
    std::vector<bool> took; // for each array taken, whether it is in the block
    std::size_t taken = 0;
    std::size_t middle = 0; // the most values a merge left between its ends
    std::vector<std::string> faults;
} w;

} // namespace

void seamtake(const int* p, std::size_t n, bool own)
{
    if (!w.on)
        return;
    for (const live& l : w.alive)
        if (p < l.p + l.n && l.p < p + n)
            w.faults.push_back("array " + std::to_string(w.taken) + " overlaps live array " + std::to_string(l.number));
    if (own && n > arenamax)
        w.faults.push_back("array " + std::to_string(w.taken) + " of " + std::to_string(n) +
                           " values is in the block, past the limit");
    w.alive.push_back({p, n, w.taken++, own});
    w.took.push_back(own);
    w.events.push_back({true, n});
}

void seamgive(const int* p)
{
    if (!w.on)
        return;
    auto it = std::find_if(w.alive.begin(), w.alive.end(), [p](const live& l) { return l.p == p; });
    if (it == w.alive.end()) {
        w.faults.push_back("an array given back that was not taken");
        return;
    }
    w.events.push_back({false, it->number});
    w.alive.erase(it);
}

void seammiddle(std::size_t left)
{
    if (w.on)
        w.middle = std::max(w.middle, left);
}

namespace {

// Where the arrays of a sort of n values belong, given what the model took:
// the block lays out, at each depth, room for the largest
// array that a call there can take in each role, where that fits the limit,
// and every call at that depth uses it. So a call's copies are in the block
// when the halves of the largest call at its depth fit, its merged array
// when that call itself fits, and the first call's merged array, the
// result, is always on the heap.
std::vector<bool> owned(const std::vector<taking>& takes, std::size_t n)
{
    std::vector<std::size_t> most{n}; // the largest call at each depth
    while (most.back() > 1)
        most.push_back(most.back() - most.back() / 2);
    std::vector<bool> own;
    for (const taking& t : takes) {
        const std::size_t m = most[t.depth];
        const std::size_t largest = t.as == role::left ? m - m / 2 : t.as == role::right ? m / 2 : m;
        own.push_back(largest <= arenamax && (t.depth != 0 || t.as != role::merged));
    }
    return own;
}

// Sorts in under the watch, against the model, and says what went wrong.
void check(const values& in, const std::string& what)
{
    values sorted = in;
    model want;
    const int result = want.sort(sorted);

    const auto n = static_cast<std::uint32_t>(in.size());
    int* a = heapcopy(in);
    w = watch{};
    w.on = true;
    int* r = mergesort(a, n);
    w.on = false;
    ASSERT_NE(r, nullptr) << what;
    EXPECT_EQ(values(r, r + n), sorted) << what;
    EXPECT_EQ(r == a, result == -1) << what;
    EXPECT_TRUE(w.events == want.events) << what << ": " << w.events.size() << " events where the model has "
                                         << want.events.size();
    // Each array lives where its place in the call tree puts it; an array
    // sent to the heap that belongs in the block sorts right all the same.
    if (w.events == want.events) {
        const std::vector<bool> own = owned(want.takes, n);
        for (std::size_t i = 0; i < w.took.size(); ++i)
            EXPECT_EQ(w.took[i], own[i]) << what << ": array " << i << " of " << want.takes[i].n << " values, at depth "
                                         << want.takes[i].depth << ", is "
                                         << (w.took[i] ? "in the block" : "on the heap");
    }
    for (const std::string& f : w.faults)
        ADD_FAILURE() << what << ": " << f;
    // The halves differ in length by one at most, so the two ends of each
    // merge meet with two or three values left for the middle: more, and
    // one end has stopped short, sorting right but at the cost of a plain
    // merge.
    EXPECT_LE(w.middle, 3u) << what;
    // Only the result may outlive the call, and it is a heap block, which
    // std::free takes (a sanitizer would catch anything else).
    if (r != a) {
        ASSERT_EQ(w.alive.size(), 1u) << what;
        EXPECT_EQ(w.alive[0].p, r) << what;
        EXPECT_FALSE(w.alive[0].own) << what << ": the result lives in the sort's block";
        std::free(r);
    } else {
        EXPECT_TRUE(w.alive.empty()) << what << ": " << w.alive.size() << " arrays left live";
    }
    std::free(a);
}

// Every shape at every size up to 300, all within the limit in the default
// build.
TEST(seam, small)
{
    for (shape s : shapes)
        for (std::size_t n = 0; n <= 300; ++n)
            check(makeinput(s, n, n), std::string(shapename(s)) + ", " + std::to_string(n) + " values");
}

// Sizes on each side of the limit and of twice the limit, where arrays from
// the heap and from the block meet in one call tree.
TEST(seam, limit)
{
    const std::size_t limit = arenamax;
    for (shape s : shapes)
        for (std::size_t n : {limit - 1, limit, limit + 1, 2 * limit - 1, 2 * limit, 2 * limit + 1, 4 * limit + 3})
            check(makeinput(s, n, n), std::string(shapename(s)) + ", " + std::to_string(n) + " values");
}

} // namespace
