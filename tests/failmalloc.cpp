// A malloc to put in front of a spawned program with LD_PRELOAD. It counts
// the calls and fails one of them: the FAILMALLOC_AT-th, or with
// FAILMALLOC_FROM set every call from that one on. FAILMALLOC_COUNT names a
// file that the number of calls is written to when the program exits.
#include "faults.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t n);

namespace {

long calls = 0;
long failat = -1; // -1 until the environment has been read
bool sticky = false;

void setup()
{
    const char* at = std::getenv("FAILMALLOC_AT");
    failat = at != nullptr ? std::atol(at) : 0;
    sticky = std::getenv("FAILMALLOC_FROM") != nullptr;
}

__attribute__((destructor)) void report()
{
    const char* path = std::getenv("FAILMALLOC_COUNT");
    if (path == nullptr)
        return;
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, calls).ptr;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, buf, static_cast<std::size_t>(end - buf)) < 0) {
            // The test reads no count and fails; nothing more to do here.
        }
        ::close(fd);
    }
}

} // namespace

extern "C" void* malloc(std::size_t n)
{
    if (failat < 0)
        setup();
    ++calls;
    if (refused(calls, failat, sticky))
        return nullptr;
    return __libc_malloc(n);
}
