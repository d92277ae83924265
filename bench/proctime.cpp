// Times whole processes: runs each command the given number of times, in
// turn so that drift in the machine touches all alike, and prints the means
// of user, system and total CPU time and of minor page faults, the medians
// of wall time and peak memory, and ratios: user time and peak memory to
// the first command's, and the work above exec to the second's. The work
// above exec is what a command costs beyond the command named noop, which
// takes the same arguments and does nothing: exec and its copy of the
// arguments are a floor that no program goes under, so the ratio of what
// lies above it says what the program itself costs. It is given on wall
// time and on CPU time, where a noop was run.
//
// CPU time is a mean because of how the kernel measures it: unless it was
// built to account exactly, it splits a process's run time between user and
// system by what the process was doing at each timer tick (every 4 ms at
// 250 Hz). One run of 100 ms is then a split of some 25 ticks, and the
// median of such counts sticks to a few values and can sit a tick or more
// from the truth, while the mean over the runs converges on it.
//
//   proctime RUNS ARGFILE STACK -- NAME PROGRAM [ARG...] [<FILE] -- NAME ...
//
// Each command gets the lines of ARGFILE as further arguments, unless it
// reads FILE as standard input instead. Children start with an empty
// environment, standard output on /dev/null and a soft stack limit of STACK
// MiB, which sets how many arguments exec accepts.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct command {
    std::string name;
    std::vector<std::string> argv;
    std::string input; // a file for standard input; then ARGFILE is not used
    std::vector<double> user, sys, cpu, wall, rss, faults;
};

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

double now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (const double x : v)
        sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs c once and records what it cost; false when it did not run cleanly.
// The child is forked rather than spawned: the kernel counts the memory of
// the process image that exec replaces into the peak, and a fork holds only
// what this process holds now, which the arguments dominate.
bool runonce(command& c, const std::vector<char*>& extra)
{
    std::vector<char*> argv;
    for (auto& a : c.argv)
        argv.push_back(a.data());
    if (c.input.empty())
        argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    const char* in = c.input.empty() ? "/dev/null" : c.input.c_str();

    const double start = now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int i = ::open(in, O_RDONLY), o = ::open("/dev/null", O_WRONLY);
        if (i < 0 || o < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    if (pid < 0) {
        std::fprintf(stderr, "proctime: fork: %s\n", std::strerror(errno));
        return false;
    }
    int status = 0;
    rusage ru{};
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    const double wall = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "proctime: %s: did not exit cleanly (status %d)\n", c.name.c_str(), status);
        return false;
    }
    c.user.push_back(seconds(ru.ru_utime));
    c.sys.push_back(seconds(ru.ru_stime));
    c.cpu.push_back(seconds(ru.ru_utime) + seconds(ru.ru_stime));
    c.wall.push_back(wall);
    c.rss.push_back(static_cast<double>(ru.ru_maxrss));
    c.faults.push_back(static_cast<double>(ru.ru_minflt));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: proctime RUNS ARGFILE STACK_MIB -- NAME PROGRAM [ARG...] [<FILE] -- ...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    // The argument file's lines, kept in one block as exec will copy them,
    // so that this process stays no larger than the arguments themselves.
    std::string text;
    {
        std::ifstream in(argv[2], std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<char*> extra;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end < text.size())
            text[end] = '\0'; // the last line ends at the string's own terminator
        extra.push_back(&text[at]);
        at = end + 1;
    }
    rlimit stack{};
    ::getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = static_cast<rlim_t>(std::atol(argv[3])) << 20;
    if (::setrlimit(RLIMIT_STACK, &stack) != 0) {
        std::perror("proctime: setrlimit");
        return 2;
    }

    std::vector<command> cmds;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 || cmds.empty()) {
            if (std::strcmp(argv[i], "--") == 0)
                ++i;
            if (i >= argc)
                break;
            cmds.push_back(command{argv[i], {}, {}, {}, {}, {}, {}, {}, {}});
        } else if (argv[i][0] == '<') {
            cmds.back().input = argv[i] + 1;
        } else {
            cmds.back().argv.push_back(argv[i]);
        }
    }

    for (int r = 0; r < runs; ++r)
        for (auto& c : cmds)
            if (!runonce(c, extra))
                return 1;

    const command& a = cmds[0];
    const command& b = cmds.size() > 1 ? cmds[1] : cmds[0];
    const command* noop = nullptr;
    for (const auto& c : cmds)
        if (c.name == "noop")
            noop = &c;
    // (c - noop) / (b - noop) for one measure; 0 without a noop.
    auto above = [&](const command& c, auto measure) {
        if (noop == nullptr)
            return 0.0;
        const double base = measure(*noop), floor = measure(b) - base;
        return floor > 0 ? (measure(c) - base) / floor : 0.0;
    };
    auto wall = [](const command& c) { return median(c.wall); };
    auto cpu = [](const command& c) { return mean(c.cpu); };
    std::printf("%-10s %9s %9s %9s %9s %10s %8s %10s %10s %13s %13s\n", "command", "user-ms", "sys-ms", "cpu-ms",
                "wall-ms", "peak-KiB", "faults", ("user/" + a.name).c_str(), ("peak/" + a.name).c_str(),
                ("wall>exec/" + b.name).c_str(), ("cpu>exec/" + b.name).c_str());
    for (const auto& c : cmds) {
        const double u = mean(c.user), m = median(c.rss);
        std::printf("%-10s %9.3f %9.3f %9.3f %9.3f %10.0f %8.0f %10.3f %10.3f %13.3f %13.3f\n", c.name.c_str(), u * 1e3,
                    mean(c.sys) * 1e3, cpu(c) * 1e3, wall(c) * 1e3, m, mean(c.faults),
                    mean(a.user) > 0 ? u / mean(a.user) : 0.0, m / median(a.rss), above(c, wall), above(c, cpu));
    }
    return 0;
}
