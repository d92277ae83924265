#include "capture.h"
#include "cli.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using values = std::vector<int>;

// The line printf would write: "%d " for each value, then a newline.
std::string reference(const values& v)
{
    std::string s;
    char buf[16];
    for (int x : v)
        s.append(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%d ", x)));
    return s + "\n";
}

std::string written(const values& v)
{
    int fd = memfile();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(writeline(fd, v.data(), static_cast<std::uint32_t>(v.size())), 0);
    std::string s = contents(fd);
    ::close(fd);
    return s;
}

values randomvalues(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> full(INT_MIN, INT_MAX);
    values v(n);
    for (int& x : v)
        x = full(rng);
    return v;
}

TEST(writeline, bytes)
{
    EXPECT_EQ(written({}), "\n");
    EXPECT_EQ(written({42}), "42 \n");
    EXPECT_EQ(written({-2, 0, 5, 5}), "-2 0 5 5 \n");
    EXPECT_EQ(written({INT_MIN, INT_MAX}), "-2147483648 2147483647 \n");

    values edges;
    for (int x = 1; x > 0 && x < INT_MAX / 10; x *= 10)
        for (int d : {-1, 0, 1})
            edges.insert(edges.end(), {x + d, -(x + d)});
    EXPECT_EQ(written(edges), reference(edges));

    // Long lines cross the buffer's edge at every possible offset.
    for (std::size_t n : {6000u, 100000u}) {
        values v = randomvalues(n, static_cast<unsigned>(n));
        EXPECT_EQ(written(v), reference(v)) << n << " values";
    }
    // Lines whose values end one byte short of the buffer's end, on it, and
    // one past it, so that the newline falls at each side of the edge. Each
    // is a lead value of 0 to 11 bytes, then full-width values of 12.
    for (std::size_t before : {linebuffer - 1, linebuffer, linebuffer + 1}) {
        const std::size_t lead = before % 12;
        values v;
        if (lead == 1) {
            v = {7, 1000000000}; // 2 + 11 bytes, and one full-width value fewer
        } else if (lead != 0) {
            int x = 1; // lead - 1 digits, then the blank
            for (std::size_t d = 2; d < lead; ++d)
                x *= 10;
            v = {x};
        }
        const std::size_t full = (before - (lead == 1 ? 13 : lead)) / 12;
        v.insert(v.end(), full, INT_MIN);
        const std::string want = reference(v);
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

int devfull() { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }

int closedfd()
{
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

int readonlyfd() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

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
    EXPECT_EQ(got, reference(v));
}

} // namespace
