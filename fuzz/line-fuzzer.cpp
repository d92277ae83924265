// Bytes split at NULs into arguments: the program's whole output line must
// equal the plain reading, sorting and formatting of the same arguments.
#include "capture.h"
#include "cli.h"
#include "reference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return -1;
    std::vector<std::string> args{"merge"};
    std::string cur;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        args.push_back(cur);

    std::vector<char*> argv;
    std::vector<int> want;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::size_t i = 1; i < args.size(); ++i)
        want.push_back(refvalue(args[i].c_str()));
    std::sort(want.begin(), want.end());

    const int out = memfile(), err = memfile();
    const int status = run(static_cast<int>(args.size()), argv.data(), out, err);
    const std::string o = contents(out), e = contents(err);
    ::close(out);
    ::close(err);
    if (status != 0 || !e.empty() || o != refline(want)) {
        std::fprintf(stderr, "status %d, stderr \"%s\", %zu bytes on stdout where %zu were due\n", status,
                     e.c_str(), o.size(), refline(want).size());
        std::abort();
    }
    return 0;
}
