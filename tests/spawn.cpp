#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads fds until both reach end of file, so that neither pipe can fill up
// and stall the child.
void drain(int outfd, int errfd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{outfd, POLLIN, 0}, {errfd, POLLIN, 0}};
    std::string* to[2] = {&out, &err};
    char buf[65536];
    int open = (outfd >= 0) + (errfd >= 0);
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                to[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

spawned spawn(const std::string& path, const std::vector<std::string>& argv, const spawnopts& opts)
{
    spawned r;
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : opts.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int outp[2] = {-1, -1}, errp[2] = {-1, -1};
    ::pipe2(errp, O_CLOEXEC);
    if (opts.out == sink::pipe || opts.out == sink::brokenpipe)
        ::pipe2(outp, O_CLOEXEC);
    if (opts.out == sink::brokenpipe) {
        ::close(outp[0]);
        outp[0] = -1;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    switch (opts.out) {
    case sink::pipe:
    case sink::brokenpipe: posix_spawn_file_actions_adddup2(&fa, outp[1], 1); break;
    case sink::devfull: posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0); break;
    case sink::closed: posix_spawn_file_actions_addclose(&fa, 1); break;
    }
    posix_spawn_file_actions_adddup2(&fa, errp[1], 2);

    // The child's signal dispositions: SIGPIPE at its default or ignored.
    // An ignored signal stays ignored across exec, so the parent ignores it
    // for the moment of the spawn.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def;
    sigemptyset(&def);
    if (!opts.ignorepipe)
        sigaddset(&def, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    struct sigaction old {};
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ign, &old);

    // The stack limit is inherited and sets how much argument space exec gives.
    rlimit oldstack{};
    ::getrlimit(RLIMIT_STACK, &oldstack);
    rlimit stack = oldstack;
    stack.rlim_cur = static_cast<rlim_t>(opts.stack);
    ::setrlimit(RLIMIT_STACK, &stack);

    pid_t pid = 0;
    r.error = posix_spawn(&pid, path.c_str(), &fa, &attr, args.data(), envp.data());

    ::setrlimit(RLIMIT_STACK, &oldstack);
    ::sigaction(SIGPIPE, &old, nullptr);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (outp[1] >= 0)
        ::close(outp[1]);
    ::close(errp[1]);

    drain(outp[0], errp[0], r.out, r.err);
    if (r.error == 0) {
        while (::waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
        }
    }
    return r;
}
