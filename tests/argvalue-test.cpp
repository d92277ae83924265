#include "cli.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct readcase {
    std::string text;
    int want;
};

TEST(argvalue, table)
{
    const readcase cases[] = {
        {"42", 42},
        {"-17", -17},
        {"0", 0},
        {"-0", 0},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  \t7", 7},
        {"+4", 4},
        {"0x1F", 0},
        {"3.9", 3},
        {"-", 0},
        {"+", 0},
        {"+-3", 0},
        {"--3", 0},
        {"- 3", 0},
        {"7 8", 7},
        {"007", 7},
        // The six white-space bytes of the C locale, and none besides.
        {" 7", 7},
        {"\t7", 7},
        {"\n7", 7},
        {"\v7", 7},
        {"\f7", 7},
        {"\r7", 7},
        {" \t\n\v\f\r-7", -7},
        // Octal escapes end after three digits, so "\0347" is 0x1C, then '7'.
        {"\0347", 0},
        {"\2407", 0},
        {"\2057", 0},
        {"7\n", 7},
        // The 32-bit bounds, and clamping beyond them.
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"4294967296", INT_MAX},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
        {"+2147483647x", INT_MAX},
        {"00000000000000000000002147483647", INT_MAX},
        {"-0000000000000000000000000000001", -1},
        {"1" + std::string(300, '0'), INT_MAX},
        {"-" + std::string(300, '9') + "abc", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(argvalue(c.text.c_str()), c.want) << "text \"" << c.text << "\"";
}

// Texts that end on the last byte of a page with nothing readable after it:
// the reading looks at no byte past an argument's terminator, or the guard
// page faults. Every length of digits up to past the eleven looked at, with
// each sign, and the awkward texts above them.
TEST(argvalue, endofpage)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    void* const map =
        ::mmap(nullptr, 2 * static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const guard = static_cast<char*>(map) + page;
    ASSERT_EQ(::mprotect(guard, static_cast<std::size_t>(page), PROT_NONE), 0);
    std::vector<std::string> texts = {"", " ", "-", "+", " \t-", "12abc", "0x1F", "3.9", "2147483648", "-2147483649"};
    for (const char* sign : {"", "-", "+", " -", "00"})
        for (std::size_t n = 1; n <= 20; ++n)
            for (char d : {'1', '9'})
                texts.push_back(sign + std::string(n, d));
    for (const std::string& t : texts) {
        char* const at = guard - t.size() - 1;
        std::memcpy(at, t.c_str(), t.size() + 1);
        EXPECT_EQ(argvalue(at), refvalue(t.c_str())) << "text \"" << t << "\"";
    }
    ::munmap(map, 2 * static_cast<std::size_t>(page));
}

// Every byte in each place where the reading tells classes apart: before
// the number, in place of the sign, behind it, and behind a digit. So the
// neighbours of every boundary are in: backspace and shift out around the
// white space, the unit separator and '!' around the blank, '*' and ',' around
// '+', ',' and '.' around '-', '/' and ':' around the digits.
// Each is held to strtoll clamped to 32 bits.
TEST(argvalue, everybyte)
{
    for (int b = 1; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        for (const std::string& s : {c + "5", c + c + "5", c + "-5", "-" + c + "5", "+" + c + "5", "1" + c + "5"})
            EXPECT_EQ(argvalue(s.c_str()), refvalue(s.c_str())) << "byte " << b << " in \"" << s << "\"";
    }
}

// Random texts built from the pieces that matter, against the C library.
// strtoll clamped to 32 bits gives atoi's value wherever atoi's is
// defined, and the clamped value beyond.
TEST(argvalue, matcheslibc)
{
    const char* heads[] = {"", " ", "\t", "\n\v\f\r ", "x", "\xa0"};
    const char* signs[] = {"", "-", "+", "--", "+-"};
    const char* tails[] = {"", " ", "x", "9", ".5", "e3", "\n"};
    std::mt19937 rng(2024);
    for (int i = 0; i < 200000; ++i) {
        std::string s = heads[rng() % 6];
        s += signs[rng() % 5];
        std::size_t digits = rng() % 24;
        for (std::size_t d = 0; d < digits; ++d)
            s += static_cast<char>('0' + rng() % 10);
        s += tails[rng() % 7];

        const int ref = refvalue(s.c_str());
        ASSERT_EQ(argvalue(s.c_str()), ref) << "text \"" << s << "\"";
        if (ref > INT_MIN && ref < INT_MAX) {
            ASSERT_EQ(argvalue(s.c_str()), std::atoi(s.c_str())) << "text \"" << s << "\"";
        }
    }
}

// The one place where the reading is not atoi's: past the 32-bit range,
// where atoi's result is undefined, argvalue clamps. glibc's atoi is strtol
// cut to int: where long is wider than int, a number within long's range
// wraps to its low 32 bits, and one past it is strtol's clamp, LONG_MAX or
// LONG_MIN, cut to -1 or 0; where long is int's width, strtol's clamp is
// argvalue's. The manual page says so.
TEST(argvalue, clampspastint)
{
    const bool widelong = sizeof(long) > sizeof(int);
    struct {
        const char* text;
        int clamped, glibc64, glibc32;
    } cases[] = {
        {"2147483648", INT_MAX, INT_MIN, INT_MAX},
        {"-2147483649", INT_MIN, INT_MAX, INT_MIN},
        {"4294967297", INT_MAX, 1, INT_MAX},
        {"99999999999999999999", INT_MAX, -1, INT_MAX},
        {"-99999999999999999999", INT_MIN, 0, INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argvalue(c.text), c.clamped) << c.text;
        EXPECT_EQ(std::atoi(c.text), widelong ? c.glibc64 : c.glibc32)
            << c.text << ": this C library's atoi is not the one the manual page describes";
    }
}

} // namespace
