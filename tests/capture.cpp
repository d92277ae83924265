/*
 * Creates memory-backed descriptors and copies their bytes out in blocks.
 */
#include "capture.h"

#include <sys/mman.h>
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
    // pread leaves fd's own offset alone, so later writes carry on in place.
    for (off_t at = 0; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}
