/* The plain C program that the limit tests hold merge to: it reads its
   arguments with atoi and prints them with printf, unsorted. Wherever it gets
   through, merge must too. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        printf("%d ", atoi(argv[i]));
    putchar('\n');
    return 0;
}
