#pragma once

#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace blankwatch::testing {

// Root passes every permission check, so a test of a permission error runs its
// action as the user "nobody" in a child process when the tests run as root.
// Returns what the action returned, or nothing when there is no user to switch to.
inline std::optional<std::string> run_as_unprivileged_user(const std::function<std::string()>& action)
{
    if (geteuid() != 0) {
        return action();
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return std::nullopt;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    constexpr int CANNOT_SWITCH = 3;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(CANNOT_SWITCH);
        }
        const std::string result = action();
        std::size_t written = 0;
        while (written < result.size()) {
            const ssize_t n = write(fds[1], result.data() + written, result.size() - written);
            if (n <= 0) {
                _exit(1);
            }
            written += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_SWITCH) {
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "(the unprivileged child failed, status " + std::to_string(status) + ")";
    }
    return result;
}

}  // namespace blankwatch::testing
