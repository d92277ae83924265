// The sort's allocation seam, watched: a build of the sort that reports the
// one heap array it takes for its storage and each array it takes from there
// and gives back. What any layout of the arrays must do, whatever the
// tunables: the traffic is the algorithm's, event for event; every array lies
// in the storage; no two live arrays overlap; an array in the block is no
// larger than the block's limit, and the block and the whole storage no
// larger than merge.h says; every value merged goes through a merge from
// both ends, whose ends meet in the middle, or, in a large merge where the
// machine has vectors, through the vector merge and then merges from both
// ends for what it leaves in a part's shorter run; and what the sort hands its
// caller is the given array or the storage's first values.
#include "merge.h"
#include "model.h"
#include "values.h"
#include "vecmerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct live {
    const int* p;
    std::size_t n, number;
};

// What the seam saw while on: the storage, the traffic, the arrays still
// live, and whatever broke a rule.
struct watch {
    bool on = false;
    const int* store = nullptr;
    std::size_t storesize = 0;
    const int* block = nullptr;
    int stores = 0;
    std::vector<traffic> events;
    std::vector<live> alive;
    std::size_t taken = 0;
    std::size_t looped = 0;   // the values merged from both ends
    std::size_t vectored = 0; // and in vectors
    std::size_t rested = 0;   // of which left to merges from both ends
    int advised = 0;          // the ranges asked for as huge pages, and the last
    std::uintptr_t advisedat = 0;
    std::size_t advisedbytes = 0;
    std::vector<std::string> faults;
} w;

// What every value of the storage holds until the sort writes it, from the
// moment an array is taken and again once it is given back: a read of a
// value not written since its array was taken, or after it was given back,
// reads this, and the result then holds it or is out of order. The inputs
// here hold it with a chance of about one in 2^32 a value.
constexpr int poison = 0x5ea1dead;

// Fills p[0, n) with poison. The seam hands out the sort's own arrays as
// read-only; they are heap memory the sort writes, and so may the watch.
void poisoned(const int* p, std::size_t n)
{
    std::fill_n(const_cast<int*>(p), n, poison);
}

} // namespace

void seamstore(const int* p, std::size_t n, const int* block)
{
    if (!w.on)
        return;
    ++w.stores;
    w.store = p;
    w.storesize = n;
    w.block = block;
    poisoned(p, n);
}

void seamtake(const int* p, std::size_t n)
{
    if (!w.on)
        return;
    // Said only of an array that breaks a rule: the sort takes millions.
    auto what = [&] { return "array " + std::to_string(w.taken) + " of " + std::to_string(n) + " values"; };
    if (w.store == nullptr || p < w.store || p + n > w.store + w.storesize)
        w.faults.push_back(what() + " lies outside the storage");
    for (const live& l : w.alive)
        if (p < l.p + l.n && l.p < p + n)
            w.faults.push_back(what() + " overlaps live array " + std::to_string(l.number));
    if (p >= w.block && n > blockmax)
        w.faults.push_back(what() + " is in the block, past the limit");
    w.alive.push_back({p, n, w.taken++});
    w.events.push_back({true, n});
    poisoned(p, n);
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
    poisoned(it->p, it->n);
    w.alive.erase(it);
}

void seammiddle(std::size_t left, std::size_t nl, std::size_t nr)
{
    if (!w.on)
        return;
    // The ends go on until one step before the shorter run could run out, so
    // that they leave the middle what one run has more than the other and
    // two values, or everything where a run is empty: more, and an end has
    // stopped short, sorting right but at the cost of a plain merge.
    const std::size_t most = std::min(nl, nr) == 0 ? nl + nr : std::max(nl, nr) - std::min(nl, nr) + 2;
    if (left > most)
        w.faults.push_back("a merge of " + std::to_string(nl) + " and " + std::to_string(nr) + " values left " +
                           std::to_string(left) + " to the middle");
    w.looped += nl + nr;
}

void seamadvise(const void* at, std::size_t bytes)
{
    if (!w.on)
        return;
    ++w.advised;
    w.advisedat = reinterpret_cast<std::uintptr_t>(at);
    w.advisedbytes = bytes;
}

void seamvector(std::size_t n, std::size_t rest, std::size_t shorter)
{
    if (!w.on)
        return;
    w.vectored += n;
    w.rested += rest;
    // The vector steps go on while both runs of a part have a vector left;
    // with the held vector put back, each part then leaves fewer than two
    // vectors' worth in its shorter run.
    const std::size_t lanes = std::string(vectorpath()) == "avx2" ? 8 : 4;
    if (shorter >= 2 * lanes)
        w.faults.push_back("a merge of " + std::to_string(n) + " values in vectors left " + std::to_string(shorter) +
                           " in the shorter run of a part");
}

namespace {

// What is asked for as huge pages is exactly the whole, aligned huge pages
// that lie within the storage, when it holds one and the tunables give the
// advice at all; and a storage large enough is placed to hold them all.
void checkadvice(const std::string& what)
{
    if (!tuning.hugepages) {
        EXPECT_EQ(w.advised, 0) << what;
        return;
    }
    const std::uintptr_t huge = hugepage();
    const auto first = reinterpret_cast<std::uintptr_t>(w.store);
    // A storage of a huge page or more, of a size whose result is copied
    // out, starts on a boundary between two, so that it holds as many whole
    // ones as its size allows.
    const std::size_t bytes = w.storesize * sizeof(int);
    if (w.stores == 1 && bytes >= huge && bytes > keptmin && bytes <= keptmax) {
        EXPECT_EQ(first % huge, 0u) << what << ": a storage of " << w.storesize << " values is not aligned";
    }
    const std::uintptr_t begin = (first + huge - 1) / huge * huge;
    const std::uintptr_t end = (first + w.storesize * sizeof(int)) / huge * huge;
    if (w.stores == 1 && end > begin) {
        EXPECT_EQ(w.advised, 1) << what;
        EXPECT_EQ(w.advisedat, begin) << what;
        EXPECT_EQ(w.advisedbytes, end - begin) << what;
    } else {
        EXPECT_EQ(w.advised, 0) << what;
    }
}

// Sorts in under the watch, against the model, and says what went wrong.
// Returns the size of the sort's block, in values.
std::size_t check(shape s, std::size_t n, const std::string& what)
{
    const values in = makeinput(s, n, n);
    values sorted = in;
    model want;
    const int result = want.sort(sorted);

    int* a = heapcopy(in);
    w = watch{};
    w.on = true;
    int* r = mergesort(a, static_cast<std::uint32_t>(n));
    w.on = false;
    if (r == nullptr) {
        ADD_FAILURE() << what << ": no storage";
        std::free(a);
        return 0;
    }
    EXPECT_EQ(values(r, r + n), sorted) << what;
    EXPECT_EQ(r == a, result == -1) << what;
    EXPECT_TRUE(w.events == want.events) << what << ": " << w.events.size() << " events where the model has "
                                         << want.events.size();
    for (const std::string& f : w.faults)
        ADD_FAILURE() << what << ": " << f;
    // Every value of every merge goes through a merge from both ends, once:
    // the merges of calls on four values or more, and, where the tunables
    // give those on two and three no bodies of their own, those too.
    // Those of tuning.vectormin values or more are merged in vectors
    // instead, where the machine has them.
    const std::size_t least = tuning.smallbodies ? 4 : 2;
    const bool vectors = vectormerge() != nullptr;
    std::size_t looped = 0, vectored = 0;
    for (const taking& t : want.takes)
        if (t.as == role::merged && t.n >= least)
            (vectors && t.n >= tuning.vectormin ? vectored : looped) += t.n;
    EXPECT_EQ(w.looped, looped + w.rested) << what;
    EXPECT_EQ(w.vectored, vectored) << what;
    // The storage is taken once, for every sort of two values or more, and
    // holds no more than merge.h says: 3n values and the stagger, and the
    // block, which starts within it.
    EXPECT_EQ(w.stores, n >= 2 ? 1 : 0) << what;
    if (w.stores == 1) {
        EXPECT_GE(w.block, w.store) << what;
        EXPECT_LE(w.block, w.store + w.storesize) << what;
        EXPECT_LE(static_cast<std::size_t>(w.store + w.storesize - w.block), blockbound()) << what;
        EXPECT_LE(w.storesize, 3 * n + stagger + blockbound()) << what;
    }
    checkadvice(what);
    // Only the result may outlive the call: the storage's first values,
    // which the sort then shrinks the storage to.
    if (r != a) {
        EXPECT_EQ(w.alive.size(), 1u) << what;
        if (!w.alive.empty()) {
            EXPECT_EQ(w.alive[0].p, w.store) << what << ": the result is not at the storage's start";
            EXPECT_EQ(w.alive[0].n, in.size()) << what;
        }
        std::free(r);
    } else {
        EXPECT_TRUE(w.alive.empty()) << what << ": " << w.alive.size() << " arrays left live";
    }
    std::free(a);
    return w.stores == 1 ? static_cast<std::size_t>(w.store + w.storesize - w.block) : 0;
}

// Every shape at every size up to 300: within the block's limit and past
// it, where the calls of the block's depths and the wide ones meet.
TEST(seam, small)
{
    for (shape s : shapes)
        for (std::size_t n = 0; n <= 300; ++n)
            check(s, n, std::string(shapename(s)) + ", " + std::to_string(n) + " values");
}

// Sizes on each side of the limit and of twice the limit, where arrays in
// the region and in the block meet in one call tree, and of four times it,
// where the region holds windows within windows.
TEST(seam, limit)
{
    const std::size_t limit = blockmax;
    for (shape s : shapes)
        for (std::size_t n : {limit - 1, limit, limit + 1, 2 * limit - 1, 2 * limit, 2 * limit + 1, 4 * limit - 1,
                              4 * limit, 4 * limit + 1, 4 * limit + 3, 8 * limit + 5})
            if (n <= 8 * limit + 5) // under a limit of 0, those below it wrap
                check(s, n, std::string(shapename(s)) + ", " + std::to_string(n) + " values");
}

// A storage about a huge page long, which may hold none whole, one of one
// and a half, which holds one only where it starts on a boundary, and one
// past twice that, which surely holds one.
TEST(seam, hugepage)
{
    const std::size_t values = hugepage() / sizeof(int) / 3; // a region of one huge page
    for (std::size_t n : {values - 8, values * 3 / 2, 2 * values + 1})
        for (shape s : {shape::random, shape::descending})
            check(s, n, std::string(shapename(s)) + ", " + std::to_string(n) + " values");
}

// The manual page promises a block of under 256 bytes for the small calls:
// true of the block limit as it ships, whose largest block is that of a sort
// of twice the limit, and not of every limit a variant may set.
TEST(seam, manualblock)
{
    if (tuning.blockmax != shipped.blockmax)
        GTEST_SKIP() << "the manual's bound on the block is for the block limit as it ships, " << shipped.blockmax
                     << ", not this build's " << tuning.blockmax;
    std::size_t most = 0;
    for (std::size_t n = 0; n <= 4 * std::size_t{blockmax} + 5; ++n)
        most = std::max(most, check(shape::random, n, std::to_string(n) + " values"));
    EXPECT_LT(most * sizeof(int), 256u);
    EXPECT_GT(most, 0u) << "no sort had a block";
}

// The huge page the storage is aligned to is the kernel's, where it says.
TEST(seam, hugepagesize)
{
#ifdef MERGE_EMULATED
    GTEST_SKIP() << "under an emulator /sys describes the host's kernel";
#endif
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::size_t size = 0;
    if (!(in >> size))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    EXPECT_EQ(hugepage(), size);
}

} // namespace
