/*
 * Runs frontend on the process's standard output and error.
 */
#include "cli.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    // Standard output is already closed when this returns.
    return frontend(argc, argv, STDOUT_FILENO, STDERR_FILENO);
}
