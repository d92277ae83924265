// Reading arguments and writing the line, ns per number, against atoi and
// printf on the same full-width numbers in the same run.
#include "cli.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t count = 100000;

// Full-width numbers, ten digits and most of them with a sign.
std::vector<int> widevalues()
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(INT_MIN, INT_MAX);
    std::vector<int> v(count);
    for (int& x : v) {
        do
            x = dist(rng);
        while (x > -1000000000 && x < 1000000000);
    }
    return v;
}

std::vector<std::string> widetexts()
{
    std::vector<std::string> t;
    for (int x : widevalues())
        t.push_back(std::to_string(x));
    return t;
}

// The four halves measured, each over the whole set of numbers.
void readfast(const std::vector<std::string>& texts, std::vector<int>& v)
{
    for (std::size_t i = 0; i < count; ++i)
        v[i] = argvalue(texts[i].c_str());
    benchmark::DoNotOptimize(v.data());
}

void readplain(const std::vector<std::string>& texts, std::vector<int>& v)
{
    for (std::size_t i = 0; i < count; ++i)
        v[i] = std::atoi(texts[i].c_str());
    benchmark::DoNotOptimize(v.data());
}

bool writefast(int fd, const std::vector<int>& v)
{
    return writeline(fd, v.data(), count) == 0;
}

bool writeplain(std::FILE* f, const std::vector<int>& v)
{
    for (int x : v)
        std::fprintf(f, "%d ", x);
    std::fputc('\n', f);
    return std::fflush(f) == 0;
}

// Runs read, write or both over the same numbers: fast or plain for each.
void bench(benchmark::State& state, bool fast, bool read, bool write)
{
    const auto texts = widetexts();
    std::vector<int> v = widevalues();
    int fd = ::open("/dev/null", O_WRONLY);
    std::FILE* f = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        if (read)
            (fast ? readfast : readplain)(texts, v);
        if (write && !(fast ? writefast(fd, v) : writeplain(f, v)))
            state.SkipWithError("write failed");
    }
    std::fclose(f);
    ::close(fd);
    state.counters["ns/number"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(bench, read_argvalue, true, true, false);
BENCHMARK_CAPTURE(bench, read_atoi, false, true, false);
BENCHMARK_CAPTURE(bench, write_writeline, true, false, true);
BENCHMARK_CAPTURE(bench, write_printf, false, false, true);
BENCHMARK_CAPTURE(bench, both_fast, true, true, true);
BENCHMARK_CAPTURE(bench, both_plain, false, true, true);
BENCHMARK_MAIN();
