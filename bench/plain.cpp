// The baseline for whole-process timing: the same algorithm written plainly,
// with atoi, printf("%d ") per value, putchar and an if/else merge.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Returns a new array that the caller frees; both runs are only read.
int* merge(const int* l, std::uint32_t nl, const int* r, std::uint32_t nr)
{
    int* out = static_cast<int*>(std::malloc((std::size_t{nl} + nr) * sizeof(int)));
    std::uint32_t i = 0, j = 0, k = 0;
    while (nl - i != 0 && nr - j != 0) {
        // Strictly greater, so on a tie the left value goes first and the sort stays stable.
        if (l[i] > r[j])
            out[k++] = r[j++];
        else
            out[k++] = l[i++];
    }
    // One run is used up by now, so at most one of these copies happens and k need not advance
    // between them.
    if (nl - i != 0)
        std::memcpy(out + k, l + i, (nl - i) * sizeof(int));
    if (nr - j != 0)
        std::memcpy(out + k, r + j, (nr - j) * sizeof(int));
    return out;
}

// Returns a itself, sorted, or a new array that the caller must free too, with a left unchanged.
int* sort(int* a, std::uint32_t n)
{
    if (n < 2)
        return a;
    // Neither half is empty, which the comparison of sl[nl - 1] with sr[0] needs: n = 5 gives 3
    // and 2.
    std::uint32_t half = n >> 1, nl = n - half;
    int* left = static_cast<int*>(std::malloc(nl * sizeof(int)));
    int* right = static_cast<int*>(std::malloc(half * sizeof(int)));
    std::memcpy(left, a, nl * sizeof(int));
    std::memcpy(right, a + nl, half * sizeof(int));
    int* sl = sort(left, nl);
    int* sr = sort(right, half);
    int* out = a;
    if (sl[nl - 1] > sr[0]) {
        out = merge(sl, nl, sr, half);
    } else {
        std::memcpy(a, sl, nl * sizeof(int));
        std::memcpy(a + nl, sr, half * sizeof(int));
    }
    // A half that came back in a new array leaves two blocks to free, otherwise one.
    if (sl != left)
        std::free(sl);
    std::free(left);
    if (sr != right)
        std::free(sr);
    std::free(right);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int n = argc - 1;
    int* v = static_cast<int*>(std::malloc(static_cast<std::size_t>(n > 0 ? n : 1) * sizeof(int)));
    for (int i = 0; i < n; ++i)
        v[i] = std::atoi(argv[i + 1]);
    int* s = sort(v, static_cast<std::uint32_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        std::printf("%d ", s[i]);
    std::putchar('\n');
    return 0;
}
