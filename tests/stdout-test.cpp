// The built program on kinds of standard output that a plain write loop
// gets wrong: a non-blocking pipe read late, a wait for room that fails, a
// descriptor that says it has room and then refuses the write, and sockets
// that take each write as one message.
#include "cli.h"
#include "runmerge.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Starts merge on v, its stdout a non-blocking pipe that nobody reads yet,
// and waits until the pipe is full, to within a page: from then on the
// program waits for room.
child stalled(const values& v)
{
    spawnopts opts;
    opts.nonblocking = true;
    child c = startmerge(arguments(v), opts);
    EXPECT_EQ(c.error, 0);
    if (c.error == 0) {
        // A pipe's room comes in pages: a writer waits once less than one is
        // free.
        const int size = ::fcntl(c.out, F_GETPIPE_SZ);
        const auto page = static_cast<int>(::sysconf(_SC_PAGESIZE));
        EXPECT_GT(size, page);
        const int out = c.out;
        auto full = [out, size, page] {
            int n = 0;
            return ::ioctl(out, FIONREAD, &n) == 0 && n >= size - page;
        };
        EXPECT_TRUE(waitfor(full, 60)) << "the program never filled the pipe of " << size << " bytes";
    }
    return c;
}

// Watches a child that has to wait for a while: what it uses in the time
// between the two calls. A child that waits uses next to no CPU and is woken
// a few times at most; one that spins burns the CPU it is given, and on a
// busy machine is taken off it again and again; one that polls on a short
// timeout is woken hundreds of times a second.
struct watch {
    pid_t pid;
    usage start = used(pid);
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();

    ::testing::AssertionResult quiet(long wakeups) const
    {
        const usage now = used(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        const double cpu = now.cpu - start.cpu;
        const long woken = now.voluntary - start.voluntary, taken = now.involuntary - start.involuntary;
        if (cpu < wall / 4 && woken + taken <= wakeups)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "in " << wall << " s of waiting it used " << cpu << " s of CPU, slept "
                                             << woken << " times and was preempted " << taken << " times";
    }

    // Whether it woke at least once every gap seconds since the start.
    ::testing::AssertionResult awake(double gap) const
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        const long woken = used(pid).voluntary - start.voluntary;
        if (static_cast<double>(woken) >= wall / gap - 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "in " << wall << " s it woke only " << woken << " times";
    }
};

// A non-blocking pipe whose reader pauses once it is full: the program
// waits without spinning, in one wait, and the line arrives whole with
// status 0.
TEST(stdout, latereader)
{
    const values v = randomvalues(50000, 3);
    child c = stalled(v);
    ASSERT_TRUE(asleep(c.pid, 60)) << "the program never waited for room";
    const watch w{c.pid};
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(w.quiet(5));
    spawned late = finish(c);
    EXPECT_TRUE(exited(late, 0));
    EXPECT_EQ(late.out, sortedline(v));
    EXPECT_EQ(late.err, "");
}

// A file in which the stdout shim records the program's timed pauses, and
// what it recorded there: each pause's timeout in milliseconds, in order.
struct pauselog {
    std::string path = [] {
        char p[] = "/tmp/merge-pauses-XXXXXX";
        const int fd = ::mkstemp(p);
        EXPECT_GE(fd, 0);
        ::close(fd);
        return std::string(p);
    }();
    pauselog() = default;
    pauselog(const pauselog&) = delete;
    pauselog& operator=(const pauselog&) = delete;
    ~pauselog()
    {
        ::unlink(path.c_str());
    }

    // The environment that puts the shim in front of the program.
    std::vector<std::string> env() const
    {
        return {std::string("LD_PRELOAD=") + STDOUTSHIM_PATH, "STDOUTSHIM_PAUSES=" + path};
    }
    std::vector<std::string> pauses() const
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// A non-blocking pipe that its reader empties a page at a time, each time
// the program has filled it and waits: each wait ends in room to write, so
// none is followed by a timed pause, which is only for a descriptor that
// reports room and then refuses the write.
TEST(stdout, pagedreader)
{
    if (sanitized)
        GTEST_SKIP() << "the sanitizer's runtime must come first, before any preloaded library";
    const pauselog log;
    spawnopts opts;
    opts.nonblocking = true;
    opts.env = log.env();
    const values v = randomvalues(20000, 7);
    child c = start(program, arguments(v), opts);
    ASSERT_EQ(c.error, 0);
    std::string got;
    char buf[4096];
    long reads = 0;
    for (ssize_t n; (n = ::read(c.out, buf, sizeof buf)) > 0; ++reads) {
        got.append(buf, static_cast<std::size_t>(n));
        ASSERT_TRUE(idle(c.pid, 60)) << "the program neither waited nor ended";
    }
    spawned r = finish(c);
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(got + r.out, sortedline(v));
    EXPECT_GT(reads, 20) << "the reader did not make the program wait";
    EXPECT_EQ(log.pauses(), std::vector<std::string>{}) << "timed pauses on a pipe that had room each time";
}

// An eventfd whose counter stands just below its limit says it has room,
// and still refuses a write of eight bytes that would pass the limit. The
// program tries again after pauses of 1, 2, 4, ..., 64 ms and then 100 ms
// each, until the counter is read; then the line goes out as the eventfd's
// eight bytes, and the run succeeds.
TEST(stdout, roomrefused)
{
    if (!emulator().empty() && std::endian::native == std::endian::big)
        GTEST_SKIP() << "qemu-user swaps an eventfd's counter to the target's byte order only in the process that "
                        "made it, so a big-endian child's write reaches it reversed";
    const pauselog log;
    const int efd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(efd, 0);
    ASSERT_EQ(::eventfd_write(efd, UINT64_MAX - 2), 0);
    pollfd p{efd, POLLOUT, 0};
    ASSERT_EQ(::poll(&p, 1, 0), 1) << "the eventfd does not say it has room";

    spawnopts opts;
    opts.out = sink::given;
    opts.fd = efd;
    if (!sanitized)
        opts.env = log.env();
    child c = startmerge({"merge", "10", "2", "3"}, opts);
    ASSERT_EQ(c.error, 0);
    ASSERT_TRUE(asleep(c.pid, 60)) << "the program never paused";
    const watch w{c.pid};
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(w.quiet(50));
    // By now the pauses have grown to their longest, a tenth of a second, and
    // grow no further: the program still looks at least every few tenths,
    // so that it is not asleep long after room has come.
    const watch later{c.pid};
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(later.awake(0.3));

    eventfd_t count = 0;
    ASSERT_EQ(::eventfd_read(efd, &count), 0);
    EXPECT_EQ(count, UINT64_MAX - 2);
    spawned r = finish(c);
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(::eventfd_read(efd, &count), 0);
    const std::string line = "2 3 10 \n";
    EXPECT_EQ(std::memcmp(&count, line.data(), sizeof count), 0) << "the counter does not hold the line";
    ::close(efd);

    // Two seconds of refusals outlast the doubling, so the longest pause
    // has come more than once.
    if (sanitized)
        return;
    const std::vector<std::string> pauses = log.pauses();
    const std::vector<std::string> doubling = {"1", "2", "4", "8", "16", "32", "64"};
    ASSERT_GT(pauses.size(), doubling.size() + 1);
    EXPECT_EQ(std::vector<std::string>(pauses.begin(), pauses.begin() + static_cast<std::ptrdiff_t>(doubling.size())),
              doubling);
    for (std::size_t i = doubling.size(); i < pauses.size(); ++i)
        EXPECT_EQ(pauses[i], "100") << "pause " << i;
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

    // Make a little room, which the program fills before it waits again,
    // and read no more until it has said why it stopped.
    char buf[4096];
    std::string got;
    ssize_t n = ::read(c.out, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
    pollfd said{c.err, POLLIN, 0};
    EXPECT_EQ(::poll(&said, 1, 120000), 1) << "no word on stderr in two minutes";
    spawned r = finish(c, 60);
    got += r.out;
    EXPECT_FALSE(r.timedout) << "still running: the wait spins";
    const std::string message = "merge: write error: Invalid argument\n";
    if (sanitized || covered) {
        // The leak checker, or the coverage counters, cannot open what they
        // need at exit without files, and say so after the program's own
        // message.
        EXPECT_EQ(r.err.substr(0, message.size()), message);
    } else {
        EXPECT_TRUE(exited(r, 1));
        EXPECT_EQ(r.err, message);
    }
    const std::string line = sortedline(v);
    EXPECT_LT(got.size(), line.size());
    EXPECT_EQ(got, line.substr(0, got.size()));
}

// Sockets that keep each write as one message, with send buffers too small
// for the program's usual writes of 64 KiB: each refusal halves the writes
// until they fit, so they shrink to a few KiB, not to a value each, and the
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
    const values v = descending(20000);
    const std::string line = sortedline(v);
    for (const auto& c : cases) {
        spawnopts opts;
        opts.out = c.out;
        opts.sndbuf = c.sndbuf;
        spawned r = runmerge(arguments(v), opts);
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(exited(r, 0)) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out, line) << c.name;
        ASSERT_FALSE(r.writes.empty()) << c.name;
        const std::size_t largest = *std::max_element(r.writes.begin(), r.writes.end());
        EXPECT_LT(largest, std::size_t{32} << 10) << c.name << ": the writes did not shrink";
        EXPECT_GT(largest, std::size_t{2} << 10) << c.name << ": the writes shrank too far";
        EXPECT_LT(r.writes.size(), line.size() / 1024) << c.name << ": too many messages";
    }
}

// A sequenced-packet socket that takes messages of 16 KiB but not of 32 KiB:
// a full buffer's write is refused, then its half, and its quarter is taken,
// and from then on the writes are of that quarter, so that each message but
// the last of each buffer is within one value's text of linebuffer / 4.
TEST(stdout, halves)
{
    spawnopts opts;
    opts.out = sink::seqpacket;
    opts.sndbuf = 10000;
    const values v = fullwidth(30000, 8);
    spawned r = runmerge(arguments(v), opts);
    EXPECT_TRUE(exited(r, 0));
    EXPECT_EQ(r.out, sortedline(v));
    const std::size_t quarter = linebuffer / 4;
    ASSERT_GT(r.writes.size(), 4u);
    EXPECT_GT(r.writes[0], quarter - widest);
    std::size_t small = 0; // the pieces that end a buffer
    for (std::size_t w : r.writes) {
        EXPECT_LE(w, quarter);
        small += w <= quarter - widest;
    }
    EXPECT_LE(small, r.out.size() / linebuffer + 1) << "more short writes than buffers";
}

// Each write is one message on a sequenced-packet socket, so the messages
// count the writes: a short line goes out in one, and a long line in full
// buffers of linebuffer bytes, not value by value.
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
    // value and the newline.
    for (std::size_t i = 0; i + 1 < r.writes.size(); ++i) {
        EXPECT_LE(r.writes[i], linebuffer) << "write " << i;
        EXPECT_GT(r.writes[i], linebuffer - widest - 1) << "write " << i;
    }
}

} // namespace
