#include "vecmerge.h"

#include "merge.h"

#include <cassert>
#include <cstdint>
#include <cstring>

// The processors whose vectors the merge uses: x86, where SSE4.1 brought the
// lane-wise minimum and maximum of 32-bit integers and AVX2 wider ones, so
// that the choice is made at run time; and arm64, whose every processor has
// them in its 16-byte vectors. Elsewhere the scalar merge does all.
#if defined(__x86_64__) || defined(__i386__)
#define MERGE_VECTOR_X86 1
// What the C library found out about the processor when the program
// started, where it says (glibc 2.33 and later). Its header is C, whose
// _Bool clang's C++ does not know.
#if __has_include(<sys/platform/x86.h>)
#define MERGE_CPU_GLIBC 1
#ifdef __clang__
#define _Bool bool // NOLINT(bugprone-reserved-identifier)
#endif
#include <sys/platform/x86.h>
#undef _Bool
#endif
#elif defined(__aarch64__)
#define MERGE_VECTOR_ARM64 1
#endif

#if defined(MERGE_VECTOR_X86) || defined(MERGE_VECTOR_ARM64)
namespace {

// The compiler's portable vectors: 4 and 8 lanes of 32 bits. On a target
// without them in hardware they would still compile, to slow emulation,
// which is why each is only used in a function built for a target that has
// them.
typedef int v4 __attribute__((vector_size(16)));
typedef int v8 __attribute__((vector_size(32)));

// Everything below is inlined into the functions built for each target, so
// that it is compiled for that target's instructions and passes no vector
// between functions (whose passing would depend on the target). Vectors are
// taken by reference for the same reason.
// l takes the lesser of a and b in each lane, h the greater: each written
// as its own select, which the compiler makes a minimum and a maximum, where
// one comparison shared by both selects stays a comparison and two blends.
template <class V> [[gnu::always_inline]] inline void minmax(V& l, V& h, const V& a, const V& b)
{
    l = a < b ? a : b;
    h = a < b ? b : a;
}

// The bitonic merge of two ascending vectors a and b into lo, the smaller
// half of their values, and hi, the larger, each ascending: a against b
// reversed, then each half sorted by comparisons at half the distance, as
// far as neighbours. At every level the lower element of each pair goes to
// one vector and the upper to the other, so that both halves are worked on
// by the same instructions; the shuffles carry each value to its pair's lane
// for the next level (docs/mergesort.md, "The vector merge").
[[gnu::always_inline]] inline void network(v4& lo, v4& hi, const v4& a, const v4& b)
{
    const v4 rb = __builtin_shufflevector(b, b, 3, 2, 1, 0);
    v4 l, h;
    minmax(l, h, a, rb);
    v4 t0 = __builtin_shufflevector(l, h, 0, 1, 4, 5), t1 = __builtin_shufflevector(l, h, 2, 3, 6, 7);
    minmax(l, h, t0, t1);
    t0 = __builtin_shufflevector(l, h, 0, 4, 2, 6);
    t1 = __builtin_shufflevector(l, h, 1, 5, 3, 7);
    minmax(l, h, t0, t1);
    lo = __builtin_shufflevector(l, h, 0, 4, 1, 5);
    hi = __builtin_shufflevector(l, h, 2, 6, 3, 7);
}

[[gnu::always_inline]] inline void network(v8& lo, v8& hi, const v8& a, const v8& b)
{
    const v8 rb = __builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0);
    v8 l, h;
    minmax(l, h, a, rb);
    v8 t0 = __builtin_shufflevector(l, h, 0, 1, 2, 3, 8, 9, 10, 11);
    v8 t1 = __builtin_shufflevector(l, h, 4, 5, 6, 7, 12, 13, 14, 15);
    minmax(l, h, t0, t1);
    t0 = __builtin_shufflevector(l, h, 0, 1, 8, 9, 4, 5, 12, 13);
    t1 = __builtin_shufflevector(l, h, 2, 3, 10, 11, 6, 7, 14, 15);
    minmax(l, h, t0, t1);
    t0 = __builtin_shufflevector(l, h, 0, 8, 2, 10, 4, 12, 6, 14);
    t1 = __builtin_shufflevector(l, h, 1, 9, 3, 11, 5, 13, 7, 15);
    minmax(l, h, t0, t1);
    lo = __builtin_shufflevector(l, h, 0, 8, 1, 9, 2, 10, 3, 11);
    hi = __builtin_shufflevector(l, h, 4, 12, 5, 13, 6, 14, 7, 15);
}

// A merge of the ascending runs l[0, nl) and r[0, nr) into out, which holds
// nl + nr values and overlaps neither, a vector of values a step: it holds
// the largest vector of the values taken so far, loads the next vector from
// the run whose next value is the smaller, and stores the lower half of the
// network's output. The steps are taken one at a time, so that two such
// merges can run side by side. Equal values are indistinguishable, so which
// run gives one first does not show in the result.
template <class V> class vecrun {
public:
    static constexpr std::size_t lanes = sizeof(V) / sizeof(int);

    [[gnu::always_inline]] vecrun(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr)
        : l0_(l), r0_(r), l_(l), r_(r), le_(l + nl), re_(r + nr), out_(out)
    {
        // The first vector comes from l; with either run shorter than a
        // vector, no step can be taken and finish merges it all.
        if (nl >= lanes && nr >= lanes) {
            std::memcpy(&held_, l, sizeof held_);
            l_ += lanes;
            holding_ = lanes;
        }
    }

    // Whether a step can be taken: a whole vector left in both runs.
    [[gnu::always_inline]] bool ready() const
    {
        return holding_ != 0 && static_cast<std::size_t>(le_ - l_) >= lanes &&
               static_cast<std::size_t>(re_ - r_) >= lanes;
    }

    [[gnu::always_inline]] void step()
    {
        assert(ready());
        const std::size_t takeleft = *l_ <= *r_;
        // The source by a mask on the two addresses, where a choice between
        // them would compile to a branch on the data.
        const auto lp = reinterpret_cast<std::uintptr_t>(l_), rp = reinterpret_cast<std::uintptr_t>(r_);
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the cast is the point
        const auto* next = reinterpret_cast<const int*>(rp ^ ((lp ^ rp) & (std::uintptr_t{0} - takeleft)));
        V b;
        std::memcpy(&b, next, sizeof b);
        l_ += takeleft * lanes;
        r_ += (1 - takeleft) * lanes;
        V lo, hi;
        network(lo, hi, held_, b);
        std::memcpy(out_, &lo, sizeof lo);
        out_ += lanes;
        held_ = hi;
    }

    // Hands what no step placed to the scalar merge: the held vector's
    // values go back to the runs they came from, since they are the last
    // taken from each, by taking back the larger of the two last taken
    // each time (equal ones are the same value, so either may go back).
    [[gnu::always_inline]] mergerest rest() const
    {
        const int *l = l_, *r = r_;
        for (std::size_t i = 0; i < holding_; ++i) {
            const bool fromright = l == l0_ || (r != r0_ && r[-1] >= l[-1]);
            r -= fromright;
            l -= !fromright;
        }
        return {out_, l, static_cast<std::size_t>(le_ - l), r, static_cast<std::size_t>(re_ - r)};
    }

private:
    const int* l0_; // where the runs begin
    const int* r0_;
    const int* l_; // their next values
    const int* r_;
    const int* le_; // their ends
    const int* re_;
    int* out_;
    V held_{};
    std::size_t holding_ = 0;
};

// The merge of vectormerge, for vectors V.
template <class V>
// NOLINTNEXTLINE(readability-non-const-parameter): written through the runs
[[gnu::always_inline]] inline void mergevec(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr,
                                            std::size_t k, mergerest* rest)
{
    const std::size_t h = (nl + nr) / 2;
    assert(k <= nl && h - k <= nr);
    vecrun<V> first(out, l, k, r, h - k);
    vecrun<V> second(out + h, l + k, nl - k, r + (h - k), nr - (h - k));
    while (first.ready() && second.ready()) {
        first.step();
        second.step();
    }
    while (first.ready())
        first.step();
    while (second.ready())
        second.step();
    rest[0] = first.rest();
    rest[1] = second.rest();
}

#ifdef MERGE_VECTOR_X86
[[gnu::target("avx2")]] void mergeavx2(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr,
                                       std::size_t k, mergerest* rest)
{
    mergevec<v8>(out, l, nl, r, nr, k, rest);
}
[[gnu::target("sse4.1")]] void mergesse41(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr,
                                          std::size_t k, mergerest* rest)
{
    mergevec<v4>(out, l, nl, r, nr, k, rest);
}
#else
void mergeneon(int* out, const int* l, std::size_t nl, const int* r, std::size_t nr, std::size_t k, mergerest* rest)
{
    mergevec<v4>(out, l, nl, r, nr, k, rest);
}
#endif

// The merges this build has, each with its name.
struct choice {
    vectorfn merge;
    const char* name;
};
#ifdef MERGE_VECTOR_X86
constexpr choice avx2{mergeavx2, "avx2"}, sse41{mergesse41, "sse4.1"};
#else
constexpr choice neon{mergeneon, "neon"};
#endif
constexpr choice scalar{nullptr, "none"};

// The widest merge that the tunables allow and the machine runs.
const choice* choose()
{
#ifdef MERGE_VECTOR_X86
    // What the processor offers and the kernel saves and restores, as the C
    // library found out when the program started: asking the processor
    // again would cost every start-up, even one that sorts nothing.
#ifdef MERGE_CPU_GLIBC
    const bool hasavx2 = CPU_FEATURE_ACTIVE(AVX2), hassse41 = CPU_FEATURE_ACTIVE(SSE4_1);
#else
    // Elsewhere the compiler's own check, whose run-time support may ask
    // the processor at every start-up.
    const bool hasavx2 = __builtin_cpu_supports("avx2"), hassse41 = __builtin_cpu_supports("sse4.1");
#endif
    if (tuning.vectorlanes >= 8 && hasavx2)
        return &avx2;
    if (tuning.vectorlanes >= 4 && hassse41)
        return &sse41;
#else
    if (tuning.vectorlanes >= 4)
        return &neon;
#endif
    return &scalar;
}

// The choice, made on first use, by the compiler's atomic loads and stores,
// since sorts may run in several threads at once, which all choose the same
// constant. Not a static local, whose guard would bring the C++ runtime's
// exception support into the program, and with it an allocation at every
// start-up; nor std::atomic, whose unoptimised code does the same under
// clang.
const choice* chosen = nullptr;

const choice& once()
{
    const choice* c = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (c == nullptr) {
        c = choose();
        __atomic_store_n(&chosen, c, __ATOMIC_RELAXED);
    }
    return *c;
}

} // namespace

vectorfn vectormerge()
{
    return once().merge;
}

const char* vectorpath()
{
    return once().name;
}

#else

vectorfn vectormerge()
{
    return nullptr;
}

const char* vectorpath()
{
    return "none";
}

#endif
