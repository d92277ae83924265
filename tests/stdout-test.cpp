// The built program on kinds of standard output that a plain write loop
// gets wrong: a non-blocking pipe read late, a wait for room that fails,
// and sockets that take each write as one message.
#include "cli.h"
#include "lines.h"
#include "runmerge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A pipe holds 64 KiB; one that holds this much has stopped its writer.
constexpr int full = 60000;

// Waits until the pipe at fd holds at least bytes, or seconds pass. Returns
// whether it does.
bool filled(int fd, int bytes, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int n = 0;
        if (::ioctl(fd, FIONREAD, &n) == 0 && n >= bytes)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Starts merge on v, its stdout a non-blocking pipe that nobody reads yet,
// and waits until the pipe is full: from then on the program waits for room.
child stalled(const values& v)
{
    spawnopts opts;
    opts.nonblocking = true;
    child c = startmerge(arguments(v), opts);
    EXPECT_EQ(c.error, 0);
    EXPECT_TRUE(c.error != 0 || filled(c.out, full, 30)) << "the program never filled the pipe";
    return c;
}

// A non-blocking pipe whose reader pauses for a second once it is full: the
// program waits without spinning, and the line arrives whole with status 0.
// The CPU time of a run read at once is the baseline, so a slow machine or a
// memory checker changes both alike.
TEST(stdout, latereader)
{
    const values v = randomvalues(50000, 3);
    spawnopts opts;
    opts.nonblocking = true;

    spawned prompt = runmerge(arguments(v), opts);
    ASSERT_EQ(prompt.error, 0);
    EXPECT_TRUE(exited(prompt, 0)) << "status " << prompt.status;
    EXPECT_EQ(prompt.out, sortedline(v));

    child c = stalled(v);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    spawned late = finish(c);
    EXPECT_TRUE(exited(late, 0)) << "status " << late.status;
    EXPECT_EQ(late.out, sortedline(v));
    EXPECT_EQ(late.err, "");
    // Spinning through the pause would cost about a second of CPU.
    EXPECT_LT(late.cpu, prompt.cpu + 0.3) << "CPU " << late.cpu << " s against " << prompt.cpu << " s read at once";
}

// The wait for room itself fails: poll is refused with EINVAL once the
// process may hold no file at all. That is a write error, reported at once,
// and what did go out is the line's start.
TEST(stdout, waitfails)
{
    const values v = randomvalues(50000, 4);
    child c = stalled(v);

    rlimit none{0, 0};
    rlimit old{};
    ASSERT_EQ(::prlimit(c.pid, RLIMIT_NOFILE, nullptr, &old), 0);
    none.rlim_max = old.rlim_max;
    ASSERT_EQ(::prlimit(c.pid, RLIMIT_NOFILE, &none, nullptr), 0);

    // Make a little room, then let the program fill it and wait again.
    char buf[4096];
    std::string got;
    ssize_t n = ::read(c.out, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    spawned r = finish(c, 30);
    got += r.out;
    EXPECT_FALSE(r.timedout) << "still running: the wait spins";
    const std::string message = "merge: write error: Invalid argument\n";
    if (sanitized) {
        // The leak checker cannot open what it needs at exit without files,
        // and says so after the program's own message.
        EXPECT_EQ(r.err.substr(0, message.size()), message);
    } else {
        EXPECT_TRUE(exited(r, 1)) << "status " << r.status;
        EXPECT_EQ(r.err, message);
    }
    const std::string line = sortedline(v);
    EXPECT_LT(got.size(), line.size());
    EXPECT_EQ(got, line.substr(0, got.size()));
}

// Sockets that keep each write as one message, with send buffers too small
// for the program's usual writes: the writes shrink until they fit, and the
// messages put together give the line.
struct socketcase {
    const char* name;
    sink out;
    int sndbuf;
};

TEST(stdout, smallmessages)
{
    const socketcase cases[] = {
        {"datagram, 8 KiB", sink::datagram, 8 << 10},
        {"datagram, 32 KiB", sink::datagram, 32 << 10},
        {"seqpacket, 8 KiB", sink::seqpacket, 8 << 10},
    };
    values v;
    for (int i = 19999; i >= 0; --i)
        v.push_back(i);
    for (const auto& c : cases) {
        spawnopts opts;
        opts.out = c.out;
        opts.sndbuf = c.sndbuf;
        spawned r = runmerge(arguments(v), opts);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(exited(r, 0)) << c.name << ": status " << r.status;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out, sortedline(v)) << c.name;
        EXPECT_GT(r.writes.size(), 1u) << c.name;
    }
}

// Each write is one message on a sequenced-packet socket, so the messages
// count the writes: a short line goes out in one, and a long line in full
// buffers, not value by value.
TEST(stdout, writesize)
{
    spawnopts opts;
    opts.out = sink::seqpacket;
    spawned r = runmerge({"merge", "3", "1", "2"}, opts);
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.writes, std::vector<std::size_t>{7});

    const values v = randomvalues(100000, 6);
    r = runmerge(arguments(v), opts);
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.out, sortedline(v));
    ASSERT_GT(r.writes.size(), 1u);
    // Every write but the last is a buffer that could not take one more
    // value: within 12 bytes, the widest value's text, of its size.
    for (std::size_t i = 0; i + 1 < r.writes.size(); ++i) {
        EXPECT_LE(r.writes[i], linebuffer) << "write " << i;
        EXPECT_GT(r.writes[i], linebuffer - 13) << "write " << i;
    }
}

} // namespace
