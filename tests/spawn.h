// Runs a program with an exact argument vector and collects what it did.
#pragma once

#include <string>
#include <vector>

// Where the child's standard output goes.
enum class sink {
    pipe,       // a pipe read back in full
    devfull,    // /dev/full
    closed,     // no fd 1 at all
    brokenpipe, // a pipe whose read end is closed
};

struct spawned {
    int error = 0;        // posix_spawn's error; nothing ran when it is set
    int status = 0;       // as from waitpid
    std::string out, err; // bytes written to stdout (for sink::pipe) and stderr
};

struct spawnopts {
    sink out = sink::pipe;
    bool ignorepipe = false;      // start the child with SIGPIPE ignored
    std::vector<std::string> env; // the whole environment, NAME=value each
    long stack = 8L << 20;        // the child's soft stack limit, which sets its argument space
};

// Starts path with argv exactly as given (argv[0] included, no shell), an
// empty standard input and the environment of opts, and waits for it.
spawned spawn(const std::string& path, const std::vector<std::string>& argv, const spawnopts& opts = {});
