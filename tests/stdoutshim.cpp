// A write and a close for standard output, to put in front of a spawned
// program with LD_PRELOAD, each doing what some real file does.
//
// STDOUTSHIM_WRITE sets how a write to fd 1 goes:
//   one     at most one byte a call, as a slow device may take them;
//   zero    nothing written and no error, as a full device may answer;
//   max:N   more than N bytes at once fails with EMSGSIZE, as a datagram
//           socket does, and N or fewer are written whole;
//   once:K:E  the K-th write fails with errno E, and every other one is
//           written, as a disk with one bad moment may answer.
// STDOUTSHIM_CLOSE=N makes closing fd 1 close it and then fail with errno N,
// as a network file system may when it reports a failed write only then.
// STDOUTSHIM_PAUSES=PATH records the timed pauses, the polls on no
// descriptor with a timeout, and writes each one's timeout in milliseconds
// to PATH at exit, one a line, in the order they were made.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum class mode { plain, one, zero, max, once };

struct setting {
    mode write = mode::plain;
    std::size_t max = 0;
    long nth = 0; // for once: which write fails, and how
    int error = 0;
    int close = 0;
};

long writes = 0; // to fd 1 so far

// The timed polls on no descriptor so far, each one's timeout; a fixed
// array, so that keeping them allocates nothing. Past its end only the
// count goes on, and the report ends with a line that says so.
int pauses[4096];
std::size_t npauses = 0;

// Writes the pauses where STDOUTSHIM_PAUSES says, at exit.
[[gnu::destructor]] void reportpauses()
{
    if (const char* path = std::getenv("STDOUTSHIM_PAUSES"))
        if (FILE* f = std::fopen(path, "w")) {
            const std::size_t kept = std::min(npauses, std::size(pauses));
            for (std::size_t i = 0; i < kept; ++i)
                std::fprintf(f, "%d\n", pauses[i]);
            if (kept < npauses)
                std::fprintf(f, "and %zu more\n", npauses - kept);
            std::fclose(f);
        }
}

const setting& shim()
{
    static const setting s = [] {
        setting t;
        if (const char* w = std::getenv("STDOUTSHIM_WRITE")) {
            if (std::strcmp(w, "one") == 0) {
                t.write = mode::one;
            } else if (std::strcmp(w, "zero") == 0) {
                t.write = mode::zero;
            } else if (std::strncmp(w, "max:", 4) == 0) {
                t.write = mode::max;
                t.max = std::strtoul(w + 4, nullptr, 10);
            } else if (std::strncmp(w, "once:", 5) == 0) {
                char* end = nullptr;
                t.write = mode::once;
                t.nth = std::strtol(w + 5, &end, 10);
                t.error = *end == ':' ? std::atoi(end + 1) : EIO;
            }
        }
        if (const char* c = std::getenv("STDOUTSHIM_CLOSE"))
            t.close = std::atoi(c);
        return t;
    }();
    return s;
}

} // namespace

extern "C" ssize_t write(int fd, const void* p, std::size_t n)
{
    const setting& s = shim();
    if (fd == STDOUT_FILENO && n > 0) {
        switch (s.write) {
        case mode::plain: break;
        case mode::one: n = 1; break;
        case mode::zero: return 0;
        case mode::max:
            if (n > s.max) {
                errno = EMSGSIZE;
                return -1;
            }
            break;
        case mode::once:
            if (++writes == s.nth) {
                errno = s.error;
                return -1;
            }
            break;
        }
    }
    return ::syscall(SYS_write, fd, p, n);
}

extern "C" int close(int fd)
{
    const long r = ::syscall(SYS_close, fd);
    if (r == 0 && fd == STDOUT_FILENO && shim().close != 0) {
        errno = shim().close;
        return -1;
    }
    return static_cast<int>(r);
}

extern "C" int poll(pollfd* fds, nfds_t n, int timeout)
{
    if (n == 0 && timeout > 0) {
        if (npauses < std::size(pauses))
            pauses[npauses] = timeout;
        ++npauses;
    }
    // The C library's ppoll, which this file leaves alone: arm64 and riscv64
    // have no poll system call to make directly.
    timespec ts{timeout / 1000, timeout % 1000 * 1000000L};
    return ::ppoll(fds, n, timeout >= 0 ? &ts : nullptr, nullptr);
}
