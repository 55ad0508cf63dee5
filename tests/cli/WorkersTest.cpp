// How many files run at once when no --jobs is given.
#include "cli/Workers.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::cli {
namespace {

// A process held to one CPU (taskset, a Slurm task, a container) runs one file at a time.
TEST(WorkersTest, JobsFollowTheCpusTheProcessMayUse) {
    EXPECT_EQ(JobCount(5), 5);
    const pid_t child = ::fork();
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        const bool held = ::sched_setaffinity(0, sizeof one, &one) == 0;
        ::_exit(held ? JobCount(0) : 100);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
}

} // namespace
} // namespace korvel::cli
