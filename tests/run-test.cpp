#include "capture.h"
#include "cli.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct ran {
    int status;
    std::string out, err;
};

ran runwith(int argc, char** argv)
{
    int out = memfile(), err = memfile();
    ran r{run(argc, argv, ::dup(out), err), contents(out), contents(err)};
    ::close(out);
    ::close(err);
    return r;
}

// An empty argument vector, which exec can hand a program on some kernels:
// nothing to sort, nothing read past the terminating null, just the newline.
TEST(run, emptyvector)
{
    char* argv[] = {nullptr};
    ran r = runwith(0, argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, "");
}

TEST(run, programnameonly)
{
    char name[] = "merge";
    char* argv[] = {name, nullptr};
    ran r = runwith(1, argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
