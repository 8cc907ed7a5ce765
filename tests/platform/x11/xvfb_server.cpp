#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace blankwatch::testing {

namespace {
constexpr int first_display = 110;
constexpr int display_count = 9;  // :110 to :118
constexpr int ready_timeout_ms = 15000;
// A lock left by a killed server is stale; Xvfb itself replaces it.
bool held_by_live_server(int number)
{
    const int fd = open(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[16] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
    return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

XvfbServer::XvfbServer() : XvfbServer(Options{}) {}

XvfbServer::XvfbServer(const Options& options)
{
    // Tests run in parallel: start at a number of our own and go round the range
    // until one is free.
    const int offset = static_cast<int>(getpid()) % display_count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < display_count; ++i) {
            const int number = first_display + (offset + i) % display_count;
            if (held_by_live_server(number)) {
                continue;
            }
            if (try_start(number, options)) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw std::runtime_error("no free display number for Xvfb in :110-:118");
}

bool XvfbServer::try_start(int number, const Options& options)
{
    int ready_pipe[2];
    if (pipe2(ready_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string name = ":" + std::to_string(number);
    const std::string screen =
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x" + std::to_string(options.depth);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The write end must survive exec; everything else closes on exec.
        const int fd = dup(ready_pipe[1]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        std::vector<std::string> args = {"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp",
                                         "-noreset", "-displayfd", std::to_string(fd)};
        args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(ready_pipe[1]);

    // Xvfb writes its display number to the pipe once it accepts connections;
    // end of file means it gave up (usually: the number was taken after all).
    std::string reply;
    pollfd waiting{ready_pipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ready_timeout_ms);
    while (reply.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&waiting, 1, 100) > 0) {
            char buffer[32];
            const ssize_t got = read(ready_pipe[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(ready_pipe[0]);

    bool ready = reply.find('\n') != std::string::npos;
    if (ready) {
        // Only trust the connection while our process is the one alive on that number.
        Display* probe = XOpenDisplay(name.c_str());
        ready = probe != nullptr && waitpid(pid, nullptr, WNOHANG) == 0;
        if (probe != nullptr) {
            XCloseDisplay(probe);
        }
    }
    if (!ready) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    display_name_ = name;
    return true;
}

void XvfbServer::kill_now()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

XvfbServer::~XvfbServer()
{
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill_now();
}

}  // namespace blankwatch::testing
