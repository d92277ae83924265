// The whole front end in the test's own process: the argument vectors exec
// can hand it, and its message when the line cannot be written.
#include "capture.h"
#include "cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// An empty argument vector, which exec can hand a program on some kernels:
// nothing to sort, nothing read past the terminating null, just the newline.
// And a vector of the program's name alone.
TEST(frontend, novalues)
{
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"merge"}}) {
        ran r = inmemory(args);
        EXPECT_EQ(r.status, 0) << args.size() << " arguments";
        EXPECT_EQ(r.out, "\n") << args.size() << " arguments";
        EXPECT_EQ(r.err, "") << args.size() << " arguments";
        EXPECT_TRUE(r.closed) << args.size() << " arguments: stdout left open";
    }
}

// The message goes to stderr in one write, so that on a stderr shared with
// other programs it cannot be torn apart by theirs.
TEST(frontend, onemessage)
{
    char name[] = "merge", three[] = "3", one[] = "1";
    char* argv[] = {name, three, one, nullptr};
    int status = -1;
    const messages m = sent([&](int err) {
        const int out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        status = frontend(3, argv, out, err);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(m.bytes, "merge: write error: No space left on device\n");
    EXPECT_EQ(m.sizes.size(), 1u) << "the message took " << m.sizes.size() << " writes";
}

} // namespace
