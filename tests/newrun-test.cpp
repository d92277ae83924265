// newrun: heap arrays that nullptr never stands for but failure, and large
// ones whose pages are mapped in before the sort first writes them. Linked
// with --wrap=madvise, so that the kernel's answer can be made a refusal.
#include "merge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int __real_madvise(void* p, std::size_t n, int advice);

namespace {

int refusal = 0;  // the errno that madvise fails with; 0 lets it through
long advised = 0; // calls to madvise

} // namespace

extern "C" int __wrap_madvise(void* p, std::size_t n, int advice)
{
    ++advised;
    if (refusal != 0) {
        errno = refusal;
        return -1;
    }
    return __real_madvise(p, n, advice);
}

namespace {

// How many of the whole pages of p[0, bytes) are resident.
std::size_t resident(const void* p, std::size_t bytes, std::size_t& pages)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + page - 1) & ~(page - 1), end = (at + bytes) & ~(page - 1);
    pages = (end - first) / page;
    std::vector<unsigned char> in(pages);
    void* const start = const_cast<char*>(static_cast<const char*>(p)) + (first - at);
    if (pages == 0 || ::mincore(start, end - first, in.data()) != 0)
        return 0;
    std::size_t n = 0;
    for (unsigned char c : in)
        n += c & 1u;
    return n;
}

// Whether this kernel maps pages in on request (Linux 5.14 and later).
bool canpopulate()
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ok = p != MAP_FAILED && ::madvise(p, page, MADV_POPULATE_WRITE) == 0;
    if (p != MAP_FAILED)
        ::munmap(p, page);
    return ok;
}

TEST(newrun, none)
{
    int* p = newrun(0);
    EXPECT_NE(p, nullptr);
    std::free(p);
}

// A count whose size in bytes wraps past SIZE_MAX must fail, not come back
// as the small block that the wrapped size asks for.
TEST(newrun, toolarge)
{
    for (std::size_t n : {SIZE_MAX / sizeof(int) + 1, SIZE_MAX / sizeof(int) + 2, SIZE_MAX}) {
        int* p = newrun(n);
        EXPECT_EQ(p, nullptr) << n << " values";
        std::free(p);
    }
}

// An array of 4 MiB is mapped afresh by the C library: it comes back with
// every whole page already in, not faulted in one by one as it is written.
TEST(newrun, largeresident)
{
    if (!canpopulate())
        GTEST_SKIP() << "this kernel does not map pages in on request";
    constexpr std::size_t n = std::size_t{1} << 20;
    int* p = newrun(n);
    ASSERT_NE(p, nullptr);
    std::size_t pages = 0;
    EXPECT_EQ(resident(p, n * sizeof(int), pages), pages);
    EXPECT_GT(pages, 1000u);
    std::free(p);
}

// Mapping the pages in is advice: where the kernel refuses it, for want of
// memory, of permission or of the call itself, the sort's arrays are still
// good, and its result is the same.
TEST(newrun, populaterefused)
{
    const values in = randomvalues(100000, 5);
    values want = in;
    std::sort(want.begin(), want.end());
    for (int e : {EINVAL, ENOMEM, EPERM}) {
        refusal = e;
        advised = 0;
        int* a = heapcopy(in);
        int* r = mergesort(a, static_cast<std::uint32_t>(in.size()));
        refusal = 0;
        ASSERT_NE(r, nullptr) << "madvise failing with " << e;
        EXPECT_GT(advised, 0) << "no array was large enough to be mapped in";
        EXPECT_TRUE(std::equal(want.begin(), want.end(), r)) << "madvise failing with " << e;
        if (r != a)
            std::free(r);
        std::free(a);
    }
}

} // namespace
