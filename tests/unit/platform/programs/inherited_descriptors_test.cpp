// What a child inherits of the game's descriptors: none from 3 up, whether close_range marks
// them close-on-exec or, where the kernel refuses it, each is closed one by one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "platform/programs/subprocess_launch.h"

namespace {

using subprocess::launch::close_inherited_descriptors;

// A descriptor as the test sees it afterwards.
enum class Seen : char { open = 'o', close_on_exec = 'x', closed = 'c', no_filter = '-' };

constexpr int LOW_FD = 50;
constexpr int HIGHEST_FD = 100;

// Makes close_range fail with ENOSYS in this process, as on a kernel without it.
bool refuse_close_range() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

Seen seen(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) {
        return Seen::closed;
    }
    return (flags & FD_CLOEXEC) != 0 ? Seen::close_on_exec : Seen::open;
}

// In a child process (the filter must not reach the test's own): descriptors at LOW_FD and
// HIGHEST_FD, then the call, then what became of them and of the report pipe it keeps.
std::array<Seen, 3> descriptors_after_the_call(bool without_close_range) {
    int report[2];
    if (pipe(report) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        if (without_close_range && !refuse_close_range()) {
            const char none = static_cast<char>(Seen::no_filter);
            _exit(write(report[1], &none, 1) == 1 ? 0 : 1);
        }
        dup2(STDIN_FILENO, LOW_FD);
        dup2(STDIN_FILENO, HIGHEST_FD);
        close_inherited_descriptors(HIGHEST_FD, report[1]);
        const char answer[] = {static_cast<char>(seen(LOW_FD)), static_cast<char>(seen(HIGHEST_FD)),
                               static_cast<char>(seen(report[1]))};
        _exit(write(report[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    close(report[1]);
    char answer[3] = {};
    const ssize_t got = read(report[0], answer, sizeof answer);
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got == 1 && answer[0] == static_cast<char>(Seen::no_filter)) {
        return {Seen::no_filter, Seen::no_filter, Seen::no_filter};
    }
    EXPECT_EQ(got, 3);
    return {static_cast<Seen>(answer[0]), static_cast<Seen>(answer[1]),
            static_cast<Seen>(answer[2])};
}

TEST(InheritedDescriptors, NoneReachTheProgramWithOrWithoutCloseRange) {
    const struct {
        const char* name;
        bool without_close_range;
        std::array<Seen, 3> expected;  // LOW_FD, HIGHEST_FD, the kept descriptor
    } cases[] = {
        {"close_range marks them",
         false,
         {Seen::close_on_exec, Seen::close_on_exec, Seen::close_on_exec}},
        {"one by one where it fails", true, {Seen::closed, Seen::closed, Seen::open}},
    };
    for (const auto& c : cases) {
        const std::array<Seen, 3> after = descriptors_after_the_call(c.without_close_range);
        if (after[0] == Seen::no_filter) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_EQ(after, c.expected) << c.name;
    }
}

}  // namespace
