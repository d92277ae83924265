#include "runmerge.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

const std::string program = MERGE_PATH;

std::vector<std::string> runner()
{
    std::vector<std::string> words;
    const char* under = std::getenv("MERGE_UNDER");
    std::istringstream in(under != nullptr ? under : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

child startmerge(const std::vector<std::string>& argv, const spawnopts& opts)
{
    std::vector<std::string> full = runner();
    if (full.empty())
        return start(program, argv, opts);
    full.push_back(program);
    // Skips argv[0], so argv must not be empty: {"merge", "3"} under "a -b" becomes a, -b,
    // program, 3.
    full.insert(full.end(), argv.begin() + 1, argv.end());
    // start uses execve, which does not search PATH, so the runner's first word must be a path.
    return start(full[0], full, opts);
}

spawned runmerge(const std::vector<std::string>& argv, const spawnopts& opts)
{
    child c = startmerge(argv, opts);
    return finish(c);
}

std::size_t kernelpointer()
{
    // Under an 8 MiB stack the list gets 2 MiB: as many empty arguments as
    // fit at 7 bytes each take 5 bytes each with 4-byte pointers, well
    // inside, and 9 with 8-byte ones, well past, whatever a runner adds.
    static const std::size_t size = [] {
        constexpr std::size_t space = 2 << 20;
        std::vector<std::string> argv(space / 7, "");
        argv[0] = "merge";
        spawnopts opts;
        opts.stack = 8 << 20;
        child c = startmerge(argv, opts);
        if (c.error == E2BIG)
            return std::size_t{8};
        finish(c);
        return std::size_t{4};
    }();
    return size;
}
