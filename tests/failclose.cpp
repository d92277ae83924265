// A close to put in front of a spawned program with LD_PRELOAD: closing
// standard output closes it and then fails with EIO, as a network file
// system may when it reports a failed write only at close.
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int close(int fd)
{
    const long r = ::syscall(SYS_close, fd);
    if (r == 0 && fd == STDOUT_FILENO) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(r);
}
