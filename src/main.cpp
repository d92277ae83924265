#include "cli.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    return run(argc, argv, STDOUT_FILENO, STDERR_FILENO);
}
