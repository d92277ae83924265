// Any bytes as one argument: the fast reading must equal the plain one.
#include "cli.h"
#include "reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return -1;
    // An argument ends at its first NUL, as exec delivers it.
    const std::string arg(reinterpret_cast<const char*>(data), size);
    const char* s = arg.c_str();
    const int got = argvalue(s), want = refvalue(s);
    if (got != want) {
        std::fprintf(stderr, "argvalue read %d, the reference %d\n", got, want);
        std::abort();
    }
    return 0;
}
