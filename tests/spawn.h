// Runs a program with an exact argument vector, its standard output on a
// chosen kind of file and its limits set, and collects what it did.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Where the child's standard output goes.
enum class sink {
    pipe,       // a pipe, read back in full
    devfull,    // /dev/full
    closed,     // no fd 1 at all
    brokenpipe, // a pipe whose read end is closed
    datagram,   // an AF_UNIX datagram socket: each write is one message
    seqpacket,  // an AF_UNIX sequenced-packet socket: the same, in order
    file,       // an anonymous file in memory, read back in full
    given,      // spawnopts::fd, which the test reads itself
};

// A soft resource limit for the child: resource as for setrlimit.
struct limit {
    int resource;
    long soft;
};

struct spawnopts {
    sink out = sink::pipe;
    int fd = -1;                  // for sink::given
    bool nonblocking = false;     // stdout open with O_NONBLOCK
    int sndbuf = 0;               // for the sockets, the child's SO_SNDBUF; 0 leaves the default
    int ignore = 0;               // a signal the child starts with ignored; SIGPIPE and SIGXFSZ are at their default
    std::vector<std::string> env; // the whole environment, NAME=value each
    long stack = 8L << 20;        // the child's soft stack limit, which sets its argument space
    std::vector<limit> limits;    // further soft limits, set after the stack's
};

// A child that is running: its pid and the read ends of its stdout (for the
// pipes and sockets, else -1) and stderr.
struct child {
    int error = 0; // exec's error; nothing ran when it is set
    pid_t pid = -1;
    int out = -1, err = -1;
    bool messages = false; // out is a socket that keeps write boundaries
    bool noeof = false;    // out is a datagram socket, which never reads end of file
    bool file = false;     // out is a file, read from its start once the child has ended
};

struct spawned {
    int error = 0;                   // exec's error; nothing ran when it is set
    int status = 0;                  // as from waitpid
    std::string out, err;            // bytes written to stdout (for the pipe and the sockets) and stderr
    std::vector<std::size_t> writes; // for the sockets, the size of each message in turn
    bool timedout = false;           // still running after the time given, and killed
};

// In a cross build, the emulator that runs the build's programs, as its
// words: user-mode qemu and its arguments. Empty in a native build.
const std::vector<std::string>& emulator();

// What start execs: the path, the argument vector and the environment, the
// emulator's and the build's own additions included.
struct execline {
    std::string path;
    std::vector<std::string> argv, env;
};
execline execof(const std::string& path, const std::vector<std::string>& argv, const spawnopts& opts = {});

// The bytes of the argument space that exec takes for x: the path, and every
// argument and environment string, each with its null and a pointer of
// pointer bytes, the kernel's (8 on a 64-bit kernel).
std::size_t argspace(const execline& x, std::size_t pointer);

// Starts path with argv exactly as given (argv[0] included, no shell), an
// empty standard input and the environment and limits of opts. The rlimits
// are set in the child between fork and exec, so they bind the child only.
// In a cross build path runs under the emulator, which is given argv[0] and
// LD_PRELOAD for the program it runs, so that neither reaches the emulator.
child start(const std::string& path, const std::vector<std::string>& argv, const spawnopts& opts = {});

// Reads the child's stdout and stderr to their ends and waits for it; kills
// it when it has not ended within seconds.
spawned finish(child& c, double seconds = 120);

// start, then finish.
spawned spawn(const std::string& path, const std::vector<std::string>& argv, const spawnopts& opts = {});

// Whether the child exited with status code, or was killed by signal; when
// not, the message says how it did end and what it wrote on stderr.
::testing::AssertionResult exited(const spawned& r, int code);
::testing::AssertionResult killedby(const spawned& r, int signal);

// What a running process has used so far, from /proc: CPU time, and how
// often it gave up the processor (to wait) or had it taken away.
struct usage {
    double cpu = 0;
    long voluntary = 0, involuntary = 0;
};
usage used(pid_t pid);

// Waits until done() holds, asking every few milliseconds, for at most
// seconds. Returns whether it holds.
bool waitfor(const std::function<bool()>& done, double seconds);

// Waits until the process is asleep, waiting for something, for at most
// seconds. Returns whether it is.
bool asleep(pid_t pid, double seconds);

// Waits until the process is asleep or has ended (and not yet been waited
// for), for at most seconds. Returns whether it is.
bool idle(pid_t pid, double seconds);
