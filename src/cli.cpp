#include "cli.h"

#include "merge.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// The widest value and its blank: "-2147483648 ".
constexpr std::size_t widest = 12;

// Writes all of p[0, len) to fd. Short writes and EINTR are resumed, and a
// non-blocking fd is waited on rather than failed. Returns 0 or the errno.
int putall(int fd, const char* p, std::size_t len)
{
    while (len > 0) {
        ssize_t w = ::write(fd, p, len);
        if (w > 0) {
            p += w;
            len -= static_cast<std::size_t>(w);
        } else if (w == 0) {
            // Nothing written and no error given: the device is full.
            return ENOSPC;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, -1);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Writes "merge: what" to fd, then ": " and the text of e unless e is 0, then
// a newline, in one write. Nothing is left to do when that write fails too.
void complain(int fd, const char* what, int e)
{
    char line[256];
    const char* parts[] = {"merge: ", what, e != 0 ? ": " : "", e != 0 ? std::strerror(e) : "", "\n"};
    std::size_t len = 0;
    for (const char* part : parts) {
        std::size_t n = std::strlen(part);
        if (n > sizeof line - 1 - len)
            n = sizeof line - 1 - len;
        std::memcpy(line + len, part, n);
        len += n;
    }
    // The newline must survive truncation: the message stays one line.
    line[len - 1] = '\n';
    putall(fd, line, len);
}

} // namespace

int argvalue(const char* s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;

    // Accumulate the magnitude, stopping at 2^31: no more digits can bring
    // it back in range, and INT_MIN's magnitude is exactly 2^31.
    constexpr std::uint64_t cap = std::uint64_t{INT_MAX} + 1;
    std::uint64_t m = 0;
    for (; static_cast<unsigned>(*s - '0') < 10; ++s) {
        m = m * 10 + static_cast<unsigned>(*s - '0');
        if (m >= cap) {
            m = cap;
            break;
        }
    }
    if (neg)
        return static_cast<int>(-static_cast<std::int64_t>(m));
    return m > INT_MAX ? INT_MAX : static_cast<int>(m);
}

int writeline(int fd, const int* v, std::uint32_t n)
{
    char buf[1 << 16];
    char* p = buf;
    char* const end = buf + sizeof buf;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(end - p) < widest) {
            if (int e = putall(fd, buf, static_cast<std::size_t>(p - buf)))
                return e;
            p = buf;
        }
        p = std::to_chars(p, end, v[i]).ptr;
        *p++ = ' ';
    }
    *p++ = '\n';
    return putall(fd, buf, static_cast<std::size_t>(p - buf));
}

int run(int argc, char** argv, int out, int err)
{
    // argc can be 0 (an empty argument vector): then there is nothing to sort.
    std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(argc - 1) : 0;
    int* values = static_cast<int*>(std::malloc(n != 0 ? std::size_t{n} * sizeof(int) : 1));
    if (values == nullptr) {
        complain(err, "memory exhausted", 0);
        return 1;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        values[i] = argvalue(argv[i + 1]);

    int* sorted = mergesort(values, n);
    if (sorted == nullptr) {
        std::free(values);
        complain(err, "memory exhausted", 0);
        return 1;
    }
    int e = writeline(out, sorted, n);
    if (sorted != values)
        std::free(sorted);
    std::free(values);
    if (e != 0) {
        complain(err, "write error", e);
        return 1;
    }
    return 0;
}
