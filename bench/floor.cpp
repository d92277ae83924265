// The floor for any comparison sort: the program's own reading and writing
// around std::sort in place, with one array and no copies.
#include "cli.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int n = argc > 1 ? argc - 1 : 0;
    int* v = static_cast<int*>(std::malloc(static_cast<std::size_t>(n > 0 ? n : 1) * sizeof(int)));
    if (v == nullptr)
        return 1;
    for (int i = 0; i < n; ++i)
        v[i] = argvalue(argv[i + 1]);
    std::sort(v, v + n);
    const int e = writeline(STDOUT_FILENO, v, static_cast<unsigned>(n));
    std::free(v);
    return e != 0;
}
