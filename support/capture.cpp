#include "capture.h"

#include "cli.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

int memfile()
{
    return ::memfd_create("capture", MFD_CLOEXEC);
}

std::string contents(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}

ran inmemory(const std::vector<std::string>& args, const std::function<void()>& before,
             const std::function<void()>& after)
{
    // Each argument in a heap block of exactly its bytes and terminator, as
    // exec lays them out, so that a sanitizer sees a read past its end.
    std::vector<std::unique_ptr<char[]>> own;
    std::vector<char*> argv;
    for (const auto& a : args) {
        own.emplace_back(new char[a.size() + 1]);
        std::memcpy(own.back().get(), a.c_str(), a.size() + 1);
        argv.push_back(own.back().get());
    }
    argv.push_back(nullptr);
    const int out = memfile(), err = memfile();
    // frontend closes its stdout, so it gets a descriptor of its own.
    const int argc = static_cast<int>(args.size()), dupout = ::dup(out);
    ran r;
    if (before)
        before();
    r.status = frontend(argc, argv.data(), dupout, err);
    if (after)
        after();
    // Nothing is opened in between, so the number cannot have been reused.
    r.closed = ::fcntl(dupout, F_GETFD) == -1 && errno == EBADF;
    if (!r.closed)
        ::close(dupout);
    r.out = contents(out);
    r.err = contents(err);
    ::close(out);
    ::close(err);
    return r;
}

messages sent(const std::function<void(int fd)>& write)
{
    messages m;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return m;
    std::thread reader([&] {
        std::vector<char> buf(1 << 17);
        ssize_t n;
        while ((n = ::recv(sv[0], buf.data(), buf.size(), 0)) > 0) {
            m.bytes.append(buf.data(), static_cast<std::size_t>(n));
            m.sizes.push_back(static_cast<std::size_t>(n));
        }
    });
    write(sv[1]);
    ::close(sv[1]);
    reader.join();
    ::close(sv[0]);
    return m;
}
