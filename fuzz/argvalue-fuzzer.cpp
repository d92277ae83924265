// Any bytes as one argument: the fast reading must equal the plain one.
#include "cli.h"
#include "reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return -1;
    // An argument ends at its first NUL, as exec delivers it, and lives in a
    // heap block of exactly its bytes and the terminator, so that ASan sees
    // a read of any byte past its end.
    const std::string arg(reinterpret_cast<const char*>(data), size);
    const std::size_t len = std::strlen(arg.c_str());
    const std::unique_ptr<char[]> own(new char[len + 1]);
    std::memcpy(own.get(), arg.c_str(), len + 1);
    const char* s = own.get();
    const int got = argvalue(s), want = refvalue(s);
    if (got != want) {
        std::fprintf(stderr, "argvalue read %d, the reference %d\n", got, want);
        std::abort();
    }
    return 0;
}
