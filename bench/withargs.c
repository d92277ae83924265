// Starts PROGRAM with the words of FILE, split at white space, as its
// arguments after its name, by exec: a timer that takes its command as one
// string (hyperfine) can then start a command line longer than one string
// may be (128 KiB under Linux). What it adds, reading FILE, is the same for
// every PROGRAM.
//
//   withargs FILE PROGRAM
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: withargs FILE PROGRAM\n", stderr);
        return 2;
    }
    FILE* f = fopen(argv[1], "r");
    if (f == NULL || fseek(f, 0, SEEK_END) != 0) {
        perror(argv[1]);
        return 2;
    }
    const long size = ftell(f);
    rewind(f);
    char* text = malloc((size_t)size + 1);
    size_t words = 0;
    if (text == NULL || fread(text, 1, (size_t)size, f) != (size_t)size) {
        perror(argv[1]);
        return 2;
    }
    text[size] = '\0';
    for (long i = 0; i < size; ++i)
        words += (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n') && text[i] != ' ' && text[i] != '\n';
    char** args = malloc((words + 2) * sizeof *args);
    if (args == NULL) {
        perror("withargs");
        return 2;
    }
    size_t n = 0;
    args[n++] = argv[2];
    for (char* w = strtok(text, " \n"); w != NULL; w = strtok(NULL, " \n"))
        args[n++] = w;
    args[n] = NULL;
    execv(argv[2], args);
    perror(argv[2]);
    return 127;
}
