#include "spawn.h"

#include "capture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void closeboth(int p[2])
{
    for (int i = 0; i < 2; ++i)
        if (p[i] >= 0)
            ::close(p[i]);
}

// Makes the read end of the child's stdout: out[0] for the parent, out[1]
// for the child, or both -1 where the child has none to share. Returns 0 or
// the errno.
int makeout(const spawnopts& opts, int out[2])
{
    switch (opts.out) {
    case sink::pipe:
    case sink::brokenpipe:
        if (::pipe2(out, O_CLOEXEC) != 0)
            return errno;
        break;
    case sink::datagram:
    case sink::seqpacket: {
        const int type = opts.out == sink::datagram ? SOCK_DGRAM : SOCK_SEQPACKET;
        if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, out) != 0)
            return errno;
        if (opts.sndbuf > 0 && ::setsockopt(out[1], SOL_SOCKET, SO_SNDBUF, &opts.sndbuf, sizeof opts.sndbuf) != 0)
            return errno;
        break;
    }
    case sink::file:
        // Both ends are the same file; the parent reads it with pread.
        out[1] = ::memfd_create("stdout", MFD_CLOEXEC);
        if (out[1] < 0 || (out[0] = ::fcntl(out[1], F_DUPFD_CLOEXEC, 3)) < 0)
            return errno;
        return 0;
    case sink::given:
        // The child gets a descriptor of its own for the same open file.
        if ((out[1] = ::fcntl(opts.fd, F_DUPFD_CLOEXEC, 3)) < 0)
            return errno;
        return 0;
    case sink::devfull:
    case sink::closed: return 0;
    }
    // O_NONBLOCK belongs to the open file, so the parent's end stays blocking.
    if (opts.nonblocking && ::fcntl(out[1], F_SETFL, O_NONBLOCK) != 0)
        return errno;
    if (opts.out == sink::brokenpipe) {
        ::close(out[0]);
        out[0] = -1;
    }
    return 0;
}

// Puts fd at target, in the child.
bool place(int fd, int target)
{
    return fd == target || ::dup2(fd, target) == target;
}

// Opens path at target, in the child.
bool openon(const char* path, int flags, int target)
{
    const int fd = ::open(path, flags);
    if (fd < 0)
        return false;
    if (fd == target)
        return true;
    const bool ok = ::dup2(fd, target) == target;
    ::close(fd);
    return ok;
}

// The child's side of start, between fork and exec: only calls that are safe
// there. Reports the failing call's errno on report and exits.
[[noreturn]] void inchild(const spawnopts& opts, int outfd, int errfd, int report, const char* path, char** argv,
                          char** envp)
{
    bool ok = openon("/dev/null", O_RDONLY, 0) && place(errfd, 2);
    switch (opts.out) {
    case sink::devfull: ok = ok && openon("/dev/full", O_WRONLY, 1); break;
    case sink::closed: ::close(1); break;
    default: ok = ok && place(outfd, 1); break;
    }

    sigset_t none;
    sigemptyset(&none);
    ok = ok && ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
    for (int sig : {SIGPIPE, SIGXFSZ})
        ok = ok && std::signal(sig, SIG_DFL) != SIG_ERR;
    if (opts.ignore != 0)
        ok = ok && std::signal(opts.ignore, SIG_IGN) != SIG_ERR;

    // The stack limit also sets how much argument space exec gives.
    rlimit lim{};
    ok = ok && ::getrlimit(RLIMIT_STACK, &lim) == 0;
    lim.rlim_cur = static_cast<rlim_t>(opts.stack);
    ok = ok && ::setrlimit(RLIMIT_STACK, &lim) == 0;
    for (const limit& l : opts.limits) {
        const auto resource = static_cast<__rlimit_resource_t>(l.resource);
        ok = ok && ::getrlimit(resource, &lim) == 0;
        lim.rlim_cur = static_cast<rlim_t>(l.soft);
        ok = ok && ::setrlimit(resource, &lim) == 0;
    }
    if (ok)
        ::execve(path, argv, envp);
    const int e = errno;
    if (::write(report, &e, sizeof e) != sizeof e) {
        // The parent then sees a child that exited 127 without running.
    }
    ::_exit(127);
}

} // namespace

const std::vector<std::string>& emulator()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
#ifdef MERGE_EMULATOR
        std::istringstream in(MERGE_EMULATOR);
        for (std::string word; in >> word;)
            w.push_back(word);
#endif
        return w;
    }();
    return words;
}

execline execof(const std::string& given, const std::vector<std::string>& argv, const spawnopts& opts)
{
    execline x{given, argv, opts.env};
    if (!emulator().empty()) {
        // qemu -0 ARGV0 [-E LD_PRELOAD=...] PATH ARGS...: a preload in the
        // emulator's own environment would be offered to its loader, which
        // complains that the library is of another kind.
        x.path = emulator()[0];
        x.argv = emulator();
        x.argv.insert(x.argv.end(), {"-0", argv.empty() ? given : argv[0]});
        std::erase_if(x.env, [&](const std::string& e) {
            if (!e.starts_with("LD_PRELOAD="))
                return false;
            x.argv.insert(x.argv.end(), {"-E", e});
            return true;
        });
        x.argv.push_back(given);
        if (!argv.empty())
            x.argv.insert(x.argv.end(), argv.begin() + 1, argv.end());
    }
#ifdef MERGE_CHILD_ENV
    // What the build itself needs in every child (a coverage build's
    // counters must not talk on stderr when they cannot be written).
    x.env.emplace_back(MERGE_CHILD_ENV);
#endif
    return x;
}

std::size_t argspace(const execline& x, std::size_t pointer)
{
    std::size_t bytes = x.path.size() + 1;
    for (const auto* list : {&x.argv, &x.env})
        for (const std::string& s : *list)
            bytes += s.size() + 1 + pointer;
    return bytes;
}

child start(const std::string& given, const std::vector<std::string>& argv, const spawnopts& opts)
{
    child c;
    const execline x = execof(given, argv, opts);
    std::vector<char*> args, envp;
    for (const auto& a : x.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : x.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    c.error = makeout(opts, out);
    if (c.error == 0 && ::pipe2(err, O_CLOEXEC) != 0)
        c.error = errno;
    if (c.error == 0 && ::pipe2(report, O_CLOEXEC) != 0)
        c.error = errno;
    if (c.error != 0) {
        closeboth(out);
        closeboth(err);
        closeboth(report);
        return c;
    }

    c.pid = ::fork();
    if (c.pid == 0)
        inchild(opts, out[1], err[1], report[1], x.path.c_str(), args.data(), envp.data());
    if (c.pid < 0)
        c.error = errno;
    for (int fd : {out[1], err[1], report[1]})
        if (fd >= 0)
            ::close(fd);

    // The report pipe closes at exec: no bytes means the program is running.
    int e = 0;
    ssize_t n = 0;
    while (c.pid > 0 && (n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (c.pid > 0 && n == sizeof e) {
        c.error = e;
        int status;
        while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (c.error != 0) {
        ::close(err[0]);
        if (out[0] >= 0)
            ::close(out[0]);
        c.pid = -1;
        return c;
    }
    c.out = out[0];
    c.err = err[0];
    c.messages = opts.out == sink::datagram || opts.out == sink::seqpacket;
    c.noeof = opts.out == sink::datagram;
    c.file = opts.out == sink::file;
    return c;
}

namespace {

// The ends of a child's output that finish reads, each with where its bytes
// go; fd -1 once an end is closed.
struct reader {
    pollfd fds[2];
    std::string* to[2];
    int open;
    std::vector<char> buf = std::vector<char>(1 << 18);

    void close(int i)
    {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
    }
};

// Reads what end i of the child's output holds, now that poll said it is
// ready; closes it at end of file or error. A datagram socket has no end of
// file: once stderr has closed with the child's exit, what the socket still
// holds is read without waiting, and it is closed too.
void readready(reader& rd, int i, const child& c, spawned& r)
{
    const ssize_t n = ::read(rd.fds[i].fd, rd.buf.data(), rd.buf.size());
    if (n > 0) {
        rd.to[i]->append(rd.buf.data(), static_cast<std::size_t>(n));
        if (i == 0 && c.messages)
            r.writes.push_back(static_cast<std::size_t>(n));
        return;
    }
    if (n < 0 && errno == EINTR)
        return;
    rd.close(i);
    if (i != 1 || !c.noeof || rd.fds[0].fd < 0)
        return;
    ssize_t m;
    while ((m = ::recv(rd.fds[0].fd, rd.buf.data(), rd.buf.size(), MSG_DONTWAIT)) > 0) {
        r.out.append(rd.buf.data(), static_cast<std::size_t>(m));
        r.writes.push_back(static_cast<std::size_t>(m));
    }
    rd.close(0);
}

} // namespace

spawned finish(child& c, double seconds)
{
    spawned r;
    r.error = c.error;
    if (c.pid < 0)
        return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

    // Reads both ends until end of file, so that neither can fill up and
    // stall the child; a file is read once the child has ended.
    const int pollout = c.file ? -1 : c.out;
    reader rd{{{pollout, POLLIN, 0}, {c.err, POLLIN, 0}}, {&r.out, &r.err}, (pollout >= 0) + 1};
    while (rd.open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !r.timedout) {
            ::kill(c.pid, SIGKILL);
            r.timedout = true;
        }
        const int p = ::poll(rd.fds, 2, r.timedout ? -1 : static_cast<int>(left.count()) + 1);
        if (p < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && p > 0; ++i)
            if (rd.fds[i].fd >= 0 && rd.fds[i].revents != 0)
                readready(rd, i, c, r);
    }
    if (c.file) {
        r.out = contents(c.out);
        ::close(c.out);
    }
    c.out = c.err = -1;

    while (::waitpid(c.pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    c.pid = -1;
    return r;
}

spawned spawn(const std::string& path, const std::vector<std::string>& argv, const spawnopts& opts)
{
    child c = start(path, argv, opts);
    return finish(c);
}

namespace {

// How the child ended, in words, with what it said on stderr.
::testing::AssertionResult ended(bool ok, const spawned& r)
{
    if (ok)
        return ::testing::AssertionSuccess();
    auto result = ::testing::AssertionFailure();
    if (r.error != 0)
        return result << "it never ran: " << std::strerror(r.error);
    if (r.timedout)
        result << "it ran out of time and was killed; ";
    if (WIFEXITED(r.status))
        result << "it exited with status " << WEXITSTATUS(r.status);
    else if (WIFSIGNALED(r.status))
        result << "it was killed by signal " << WTERMSIG(r.status) << " (" << strsignal(WTERMSIG(r.status)) << ")";
    else
        result << "it ended with wait status " << r.status;
    return result << ", stderr \"" << r.err.substr(0, 2000) << "\"";
}

} // namespace

::testing::AssertionResult exited(const spawned& r, int code)
{
    return ended(r.error == 0 && WIFEXITED(r.status) && WEXITSTATUS(r.status) == code, r);
}

::testing::AssertionResult killedby(const spawned& r, int signal)
{
    return ended(r.error == 0 && WIFSIGNALED(r.status) && WTERMSIG(r.status) == signal, r);
}

namespace {

// The fields of /proc/PID/stat after the process's name, the state first;
// the name is in parentheses and may itself hold blanks. Empty once the
// process is gone.
std::string procstat(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line.substr(close + 2) : "";
}

} // namespace

usage used(pid_t pid)
{
    usage u;
    // After the name, user and system time are fields 14 and 15, in clock
    // ticks.
    std::istringstream fields(procstat(pid));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    u.cpu = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        if (key == "voluntary_ctxt_switches:")
            status >> u.voluntary;
        else if (key == "nonvoluntary_ctxt_switches:")
            status >> u.involuntary;
    }
    return u;
}

bool waitfor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

// Waits until the process's state, the first letter of its stat fields, is
// one of states, for at most seconds.
bool instate(pid_t pid, const char* states, double seconds)
{
    const std::string_view want = states;
    return waitfor(
        [pid, want] {
            const std::string s = procstat(pid);
            return !s.empty() && want.find(s[0]) != std::string_view::npos;
        },
        seconds);
}

} // namespace

bool asleep(pid_t pid, double seconds)
{
    return instate(pid, "S", seconds);
}

bool idle(pid_t pid, double seconds)
{
    return instate(pid, "SZ", seconds);
}
