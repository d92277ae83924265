// mergesort against std::stable_sort and std::sort on the same inputs, and
// where Boost's headers are installed (Debian's libboost-dev) against
// Boost.Sort's spinsort, flat_stable_sort and pdqsort, the sorts a C++ user
// already has; with a closing table of ns per value and ratios from the same
// run. Linked with --wrap=malloc so that mergesort's allocations can be
// counted.
//
// Each benchmark sorts once before it is timed, so that the iterations
// measure the heap in the state that one sort leaves it in: glibc raises its
// thresholds for handing large blocks back to the system after the first
// such block is freed. The page faults of each timed iteration are
// counted, since a one-shot program faults in every page it touches.
//
// The iterations take their inputs in turn from a set drawn with different
// seeds: one input sorted again and again would teach the branch predictor
// its comparisons, which a run of the program never sees twice.
#include "merge.h"
#include "model.h"
#include "values.h"
// The merge's vectors, named in the results; a tree from before them, which
// bench/compare.sh may build as its base, has none.
#if __has_include("vecmerge.h")
#include "vecmerge.h"
#else
inline const char* vectorpath()
{
    return "none";
}
#endif

#include <benchmark/benchmark.h>
#if __has_include(<boost/sort/sort.hpp>)
#include <boost/sort/sort.hpp>
#define MERGE_BOOST 1
#else
#define MERGE_BOOST 0
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" void* __real_malloc(std::size_t n);

namespace {
long mallocs = 0;
}

extern "C" void* __wrap_malloc(std::size_t n)
{
    ++mallocs;
    return __real_malloc(n);
}

namespace {

enum algo { merge, stable, quick, spin, flat, pdq };
constexpr const char* algonames[] = {"mergesort", "stable_sort", "sort", "spinsort", "flat_stable_sort", "pdqsort"};

// How many inputs a benchmark of n values takes in turn: 2^20 values in all
// and 32 inputs at least, fewer above 2^20 values, so that the set stays
// within 128 MiB. Below 2^15 values, 32 inputs are too few: the branch
// predictor learns a cycle of 32 sorts of 2^8 values, and std::stable_sort
// ran 3x faster there than on the next size up. The shapes that draw
// nothing at random have one input only.
std::size_t rotation(shape s, std::size_t n)
{
    if (s != shape::random && s != shape::fewdistinct)
        return 1;
    if (n <= std::size_t{1} << 20)
        return std::max<std::size_t>((std::size_t{1} << 20) / n, 32);
    return std::clamp<std::size_t>((std::size_t{32} << 20) / n, 4, 32);
}

void bench(benchmark::State& state, shape s, algo a)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::vector<int>> inputs;
    for (std::size_t k = 0; k < rotation(s, n); ++k)
        inputs.push_back(makeinput(s, n, k + 1));
    std::size_t next = 0;
    int* work = static_cast<int*>(std::malloc(n * sizeof(int)));
    long allocs = 0, calls = 0;
    // Every algorithm starts each iteration by copying the input in, so the
    // copy weighs on all three alike.
    auto once = [&] {
        const std::vector<int>& input = inputs[next];
        next = (next + 1) % inputs.size();
        std::memcpy(work, input.data(), n * sizeof(int));
        if (a == merge) {
            long before = mallocs;
            int* r = mergesort(work, static_cast<std::uint32_t>(n));
            allocs += mallocs - before;
            ++calls;
            benchmark::DoNotOptimize(r);
            if (r != work)
                std::free(r);
        } else if (a == stable) {
            std::stable_sort(work, work + n);
        } else if (a == quick) {
            std::sort(work, work + n);
        } else {
#if MERGE_BOOST
            if (a == spin)
                boost::sort::spinsort(work, work + n);
            else if (a == flat)
                boost::sort::flat_stable_sort(work, work + n);
            else
                boost::sort::pdqsort(work, work + n);
#endif
        }
        benchmark::ClobberMemory();
    };
    once();
    allocs = calls = 0;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
        once();
    ::getrusage(RUSAGE_SELF, &after);
    std::free(work);
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(after.ru_minflt - before.ru_minflt), benchmark::Counter::kAvgIterations);
    state.counters["ns/value"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (a == merge && calls > 0) {
        // Besides its 2(n - 1) copies, the sort makes a merged array for each
        // call whose halves interleave, which sorted input never needs; all
        // of them live in the one storage it takes from the heap.
        std::vector<int> v = inputs[0];
        model m;
        m.record = false;
        m.sort(v);
        state.counters["merged"] = static_cast<double>(m.merged);
        state.counters["mallocs"] = static_cast<double>(allocs) / static_cast<double>(calls);
    }
}

// The console report, and a table of ns per value per (shape, n) kept for the
// end, with each algorithm's ratio to std::stable_sort and std::sort.
class tablereporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // With repetitions the median stands for the benchmark; without,
            // its one run does.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(median || r.run_type == Run::RT_Iteration))
                continue;
            // Names are shape/algorithm/n.
            const std::string name = r.run_name.str();
            const auto a = name.find('/'), b = name.find('/', a + 1);
            cell& c = cells[{name.substr(0, a), std::stol(name.substr(b + 1))}][name.substr(a + 1, b - a - 1)];
            if (c.median && !median)
                continue;
            c.median = median;
            for (const auto& [key, counter] : r.counters) {
                if (key == "ns/value")
                    c.ns = counter.value * 1e9;
                if (key == "merged")
                    c.merged = counter.value;
                if (key == "faults")
                    c.faults = counter.value;
                if (key == "mallocs")
                    c.mallocs = counter.value;
            }
        }
    }

    void table(std::FILE* f) const
    {
        // Boost's columns come last, 0 where it is not installed, so that
        // the others stand where they always did.
        std::fprintf(f, "%-12s %9s %10s %12s %8s %13s %11s %10s %10s %13s %13s %9s %17s %8s %13s\n", "shape", "n",
                     "mergesort", "stable_sort", "sort", "merge/stable", "merge/sort", "merged", "mallocs",
                     "faults/merge", "faults/stable", "spinsort", "flat_stable_sort", "pdqsort", "merge/pdqsort");
        for (const auto& [key, row] : cells) {
            auto get = [&row = row](const char* al) {
                auto it = row.find(al);
                return it == row.end() ? cell{} : it->second;
            };
            const cell m = get("mergesort"), st = get("stable_sort"), q = get("sort");
            const cell sp = get("spinsort"), fl = get("flat_stable_sort"), pd = get("pdqsort");
            std::fprintf(
                f,
                "%-12s %9ld %10.2f %12.2f %8.2f %13.3f %11.3f %10.0f %10.0f %13.1f %13.1f %9.2f %17.2f %8.2f %13.3f\n",
                key.first.c_str(), key.second, m.ns, st.ns, q.ns, st.ns > 0 ? m.ns / st.ns : 0.0,
                q.ns > 0 ? m.ns / q.ns : 0.0, m.merged, m.mallocs, m.faults, st.faults, sp.ns, fl.ns, pd.ns,
                pd.ns > 0 ? m.ns / pd.ns : 0.0);
        }
    }

private:
    struct cell {
        double ns = 0, merged = 0, mallocs = 0, faults = 0;
        bool median = false;
    };
    std::map<std::pair<std::string, long>, std::map<std::string, cell>> cells;
};

} // namespace

int main(int argc, char** argv)
{
    // --table=FILE also writes the closing table to FILE, for the plot.
    std::string tablefile;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--table=", 8) == 0)
            tablefile = argv[i] + 8;
        else
            args.push_back(argv[i]);
    }
    int nargs = static_cast<int>(args.size());

    for (shape s : shapes) {
        // Only two values, each as common as the other: few distinct says it.
        if (s == shape::bounds)
            continue;
        for (algo a : {merge, stable, quick, spin, flat, pdq}) {
            if (a >= spin && !MERGE_BOOST)
                continue;
            std::string name = std::string(shapename(s)) + "/" + algonames[a];
            auto* b = benchmark::RegisterBenchmark(name.c_str(), bench, s, a);
            // Every power of two for random input, which the plot draws; every
            // fourth power for the rest.
            for (long n = 1 << 8; n <= 1 << 24; n *= (s == shape::random ? 2 : 4))
                b->Arg(n);
            b->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::AddCustomContext("vectors", vectorpath());
    benchmark::Initialize(&nargs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nargs, args.data()))
        return 1;
    // Colour only on a terminal: the raw output is kept in files.
    tablereporter reporter(::isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Defaults
                                                        : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nns per value, and mergesort's ratios, from this run (the merge's vectors: %s):\n", vectorpath());
    reporter.table(stdout);
    if (!tablefile.empty()) {
        if (std::FILE* f = std::fopen(tablefile.c_str(), "w")) {
            reporter.table(f);
            std::fclose(f);
        }
    }
    return 0;
}
