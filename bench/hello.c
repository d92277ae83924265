/* A C program that links only libc and prints one line: what start-up
   costs at the least. */
#include <stdio.h>

int main(void)
{
    fputs("1 2 3 \n", stdout);
    return 0;
}
