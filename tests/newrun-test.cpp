// newrun: heap arrays that nullptr never stands for but failure, and never
// smaller than the count asked for.
#include "merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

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

} // namespace
