#include "merge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Merges l and r with locmerge, checks that both inputs are left as they
// were, and returns the merged values.
values merged(const values& l, const values& r)
{
    values lc = l, rc = r;
    int* out =
        locmerge(lc.data(), static_cast<std::uint32_t>(lc.size()), rc.data(), static_cast<std::uint32_t>(rc.size()));
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return {};
    EXPECT_EQ(lc, l) << "left run changed";
    EXPECT_EQ(rc, r) << "right run changed";
    values v(out, out + l.size() + r.size());
    std::free(out);
    return v;
}

struct mergecase {
    values l, r, want;
};

TEST(locmerge, table)
{
    const mergecase cases[] = {
        {{1, 3, 5}, {2, 4}, {1, 2, 3, 4, 5}},
        {{7, 8}, {1, 2}, {1, 2, 7, 8}},
        {{1, 2}, {7, 8}, {1, 2, 7, 8}},
        {{2}, {2}, {2, 2}},
        {{-1}, {0}, {-1, 0}},
        {{1}, {-5}, {-5, 1}},
        {{INT_MAX}, {INT_MIN}, {INT_MIN, INT_MAX}},
        {{INT_MIN, 0, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN, 0, INT_MAX, INT_MAX}},
        {{}, {4, 5, 6}, {4, 5, 6}},
        {{4, 5, 6}, {}, {4, 5, 6}},
        {{}, {}, {}},
        {{1, 1, 1}, {0, 1, 2}, {0, 1, 1, 1, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merged(c.l, c.r), c.want) << "left size " << c.l.size() << ", right size " << c.r.size();
}

// Two ascending runs of nl and nr values drawn from [lo, hi], merged by
// locmerge and held to std::merge.
::testing::AssertionResult mergesright(std::mt19937& rng, std::size_t nl, std::size_t nr, int lo, int hi)
{
    std::uniform_int_distribution<int> dist(lo, hi);
    values l(nl), r(nr);
    for (int& x : l)
        x = dist(rng);
    for (int& x : r)
        x = dist(rng);
    std::sort(l.begin(), l.end());
    std::sort(r.begin(), r.end());
    values want;
    std::merge(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(want));
    if (merged(l, r) != want)
        return ::testing::AssertionFailure()
               << "sizes " << nl << " and " << nr << ", values in [" << lo << ", " << hi << "]";
    return ::testing::AssertionSuccess();
}

// Runs of every pair of sizes up to 40, values from a narrow range so that
// ties are common.
TEST(locmerge, sweep)
{
    std::mt19937 rng(12345);
    for (std::size_t nl = 0; nl <= 40; ++nl)
        for (std::size_t nr = 0; nr <= 40; ++nr)
            ASSERT_TRUE(mergesright(rng, nl, nr, -8, 8));
}

// Merges long enough to go through the vector merge where the machine has
// one, split at the middle and stepping a vector at a time: every pair of
// sizes on either side of the vector widths and of their multiples, runs
// far apart in length, and values from ranges narrow (ties everywhere, long
// stretches from one run) and wide. The seed is fixed.
TEST(locmerge, long)
{
    std::mt19937 rng(20270103);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 40; ++n)
        sizes.push_back(n);
    for (std::size_t n : {63u, 64u, 65u, 100u, 127u, 128u, 129u, 250u, 1000u, 4099u})
        sizes.push_back(n);
    for (int spread : {1, 4, 1000, INT_MAX})
        for (std::size_t nl : sizes)
            for (std::size_t nr : sizes) {
                if (nl + nr < 64)
                    continue;
                ASSERT_TRUE(mergesright(rng, nl, nr, spread == INT_MAX ? INT_MIN : -spread, spread));
            }
}

// Every merge of two runs of 0s then 1s, on sizes where the vector merge's
// halves end inside a vector: a merge of compare-exchanges that sorts these
// sorts everything (the 0-1 principle for its networks), and the runs' tails
// meet each way the loop can stop.
TEST(locmerge, zeroone)
{
    for (std::size_t nl : {64u, 67u, 72u})
        for (std::size_t nr : {64u, 69u, 77u})
            for (std::size_t zl = 0; zl <= nl; ++zl)
                for (std::size_t zr = 0; zr <= nr; ++zr) {
                    values l(nl, 1), r(nr, 1);
                    std::fill_n(l.begin(), zl, 0);
                    std::fill_n(r.begin(), zr, 0);
                    values want(nl + nr, 1);
                    std::fill_n(want.begin(), zl + zr, 0);
                    ASSERT_EQ(merged(l, r), want)
                        << "sizes " << nl << " and " << nr << ", zeros " << zl << " and " << zr;
                }
}

} // namespace
