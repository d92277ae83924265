// Where the code under test writes, and reading back what it wrote: files in
// memory, the whole front end run into them, and sockets that keep each
// write apart.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A new anonymous in-memory file, open for reading and writing.
int memfile();

// Everything written to fd so far, read from its start.
std::string contents(int fd);

// What a run of the front end did: its status and the bytes it wrote.
struct ran {
    int status = 0;
    std::string out, err;
    bool closed = false; // frontend closed its stdout, as it must on every path
};

// Runs frontend on args (args[0] the program name; none at all gives an
// empty argument vector), with stdout and stderr in-memory files. before
// and after, when given, are called right before and right after it.
ran inmemory(const std::vector<std::string>& args, const std::function<void()>& before = {},
             const std::function<void()>& after = {});

// What went over a sequenced-packet socket: every byte, and each write's
// size in turn, since each write is one message.
struct messages {
    std::string bytes;
    std::vector<std::size_t> sizes;
};

// Calls write(fd) with fd the sending end of a sequenced-packet socket whose
// other end a thread reads all the while, and returns what arrived. write
// must not close fd itself (frontend, which closes its stdout, may be given
// a dup of it).
messages sent(const std::function<void(int fd)>& write);
