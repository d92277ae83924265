/*
 * Builds the command line for each spawned merge, reading MERGE_UNDER afresh every time, and
 * leaves the process itself to start and finish.
 */
#include "runmerge.h"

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
