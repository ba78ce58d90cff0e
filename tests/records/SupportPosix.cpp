// The records tests' child processes, on POSIX.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Support.h"

namespace records_test {

ChildResult RunInChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string reply;
        try {
            reply = body();
        } catch (const std::exception& e) {
            // An exception must not leave the child's branch, or the child would go on running the
            // parent's tests; its text becomes the reply.
            reply = std::string("unexpected exception: ") + e.what();
        }
        const char* data = reply.data();
        std::size_t left = reply.size();
        while (left > 0) {
            // A pipe may take only part of a long reply, so the loop moves on by what was written.
            ssize_t n = ::write(pipeFds[1], data, left);
            if (n <= 0) break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        // No destructors, no atexit: the child must not run the parent's test teardown.
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    // Reads to the end before waiting: a child whose reply overfills the pipe blocks until someone
    // reads, and waiting first would hang both.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    // The status holds an exit code or a signal number, and exited tells which.
    result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return result;
}

std::string BecomeUnprivileged() {
    if (::geteuid() != 0) return "";
    // The order matters: after setuid the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return std::string("skip: cannot drop to an unprivileged user: ") + std::strerror(errno);
    if (::geteuid() != 65534) return "skip: still privileged";
    return "";
}

}  // namespace records_test
