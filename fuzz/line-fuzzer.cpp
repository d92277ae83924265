// Bytes split at NULs into arguments: the program's whole output line must
// equal the plain reading, sorting and formatting of the same arguments.
//
// The first byte can repeat the argument list up to 2048 times, so that
// small inputs still make lines longer than the output buffer, ending
// anywhere in it.
#include "capture.h"
#include "reference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return -1;
    // Most inputs run once, which keeps runs quick; a first byte of 0xF0 +
    // k repeats the list 2^k times (at most 2^11).
    std::size_t repeat = 1;
    if (size > 0) {
        if (data[0] >= 0xF0)
            repeat = std::size_t{1} << std::min(data[0] - 0xF0, 11);
        ++data;
        --size;
    }
    std::vector<std::string> once;
    std::string cur;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            once.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    if (size > 0)
        once.push_back(cur);
    // At most 6000 arguments, to keep each run short; that still makes
    // lines of up to 72 000 bytes, past the end of the line's buffer.
    if (once.size() * repeat > 6000)
        repeat = std::max<std::size_t>(1, 6000 / once.size());
    std::vector<std::string> args{"merge"};
    for (std::size_t r = 0; r < repeat; ++r)
        args.insert(args.end(), once.begin(), once.end());

    std::vector<int> want;
    for (std::size_t i = 1; i < args.size(); ++i)
        want.push_back(refvalue(args[i].c_str()));
    std::sort(want.begin(), want.end());

    const ran r = inmemory(args);
    if (r.status != 0 || !r.err.empty() || r.out != refline(want)) {
        std::fprintf(stderr, "status %d, stderr \"%s\", %zu bytes on stdout where %zu were due\n", r.status,
                     r.err.c_str(), r.out.size(), refline(want).size());
        std::abort();
    }
    return 0;
}
