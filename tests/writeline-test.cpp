#include "capture.h"
#include "cli.h"
#include "reference.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string written(const values& v)
{
    int fd = memfile();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(writeline(fd, v.data(), static_cast<std::uint32_t>(v.size())), 0);
    std::string s = contents(fd);
    ::close(fd);
    return s;
}

// The widest value's text and its blank, which no write goes below, is the
// line of the most negative value less its newline.
TEST(writeline, widest)
{
    EXPECT_EQ(written({INT_MIN}).size(), widest + 1);
}

TEST(writeline, bytes)
{
    EXPECT_EQ(written({}), "\n");
    EXPECT_EQ(written({42}), "42 \n");
    EXPECT_EQ(written({-2, 0, 5, 5}), "-2 0 5 5 \n");
    EXPECT_EQ(written({INT_MIN, INT_MAX}), "-2147483648 2147483647 \n");

    // Each side of every power of ten, and of every split into the top
    // digits and the low eight: a slip in a divisor shows only there.
    values edges;
    for (int x = 1; x > 0 && x < INT_MAX / 10; x *= 10)
        for (int d : {-1, 0, 1})
            edges.insert(edges.end(), {x + d, -(x + d)});
    for (long long top = 1; top <= 21; ++top)
        for (long long low : {0LL, 1LL, 9999LL, 10000LL, 99999999LL})
            for (long long x : {top * 100000000 + low, top * 100000000 - 1})
                if (x <= INT_MAX)
                    edges.insert(edges.end(), {static_cast<int>(x), static_cast<int>(-x)});
    edges.insert(edges.end(), {999999999, 1000000000, 1000000001, 2147483646, -2147483647});
    EXPECT_EQ(written(edges), refline(edges));

    // Long lines cross the buffer's edge at every possible offset.
    for (std::size_t n : {6000u, 100000u}) {
        values v = randomvalues(n, static_cast<unsigned>(n));
        EXPECT_EQ(written(v), refline(v)) << n << " values";
    }
    // Lines whose values end one byte short of the buffer's end, on it, and
    // one past it, so that the newline falls at each side of the edge.
    for (std::size_t before : {linebuffer - 1, linebuffer, linebuffer + 1}) {
        const values v = linelength(before);
        const std::string want = refline(v);
        ASSERT_EQ(want.size(), before + 1);
        EXPECT_EQ(written(v), want) << before << " bytes before the newline";
    }
}

// A failing writer must be reported, whether the line is short or long, and
// wherever in it the failure falls.
struct writer {
    const char* name;
    int (*open)(); // the fd to write to
    int want;
};

int devfull()
{
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

int closedfd()
{
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

int readonlyfd()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

int brokenpipe()
{
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return -1;
    ::close(p[0]);
    return p[1];
}

TEST(writeline, writers)
{
    // With SIGPIPE ignored, a closed pipe is an EPIPE write error.
    std::signal(SIGPIPE, SIG_IGN);
    const writer writers[] = {
        {"/dev/full", devfull, ENOSPC},
        {"closed fd", closedfd, EBADF},
        {"read-only fd", readonlyfd, EBADF},
        {"closed pipe", brokenpipe, EPIPE},
    };
    const values lines[] = {{}, {1, 2, 3}, randomvalues(200000, 7)};
    for (const auto& w : writers) {
        for (const auto& v : lines) {
            int fd = w.open();
            EXPECT_EQ(writeline(fd, v.data(), static_cast<std::uint32_t>(v.size())), w.want)
                << w.name << ", " << v.size() << " values";
            ::close(fd);
        }
    }
    std::signal(SIGPIPE, SIG_DFL);
}

// A non-blocking pipe that a slow reader drains: EAGAIN is waited out, and
// the line arrives whole.
TEST(writeline, nonblocking)
{
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    values v = randomvalues(300000, 11);
    std::string got;
    std::thread reader([&] {
        ::fcntl(p[0], F_SETFL, 0);
        char buf[1024];
        ssize_t n;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while ((n = ::read(p[0], buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(writeline(p[1], v.data(), static_cast<std::uint32_t>(v.size())), 0);
    ::close(p[1]);
    reader.join();
    ::close(p[0]);
    EXPECT_EQ(got, refline(v));
}

} // namespace
