#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace blankwatch::testing {

// An Xvfb of the test's own on a free display number in :110 to :118 (":119"
// is kept free for tests that need a display where no server runs).
// Started ready to accept connections; killed and reaped on destruction.
class XvfbServer {
public:
    struct Options {
        int width = 640;
        int height = 480;
        int depth = 24;
        std::vector<std::string> extra_args;  // e.g. {"-extension", "MIT-SHM"}
    };

    XvfbServer();
    explicit XvfbServer(const Options& options);
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display_name() const { return display_name_; }
    pid_t pid() const { return pid_; }

    // SIGKILL, as a crashing server would go; waits until it has gone.
    void kill_now();

private:
    bool try_start(int number, const Options& options);

    pid_t pid_ = -1;
    std::string display_name_;
};

inline constexpr const char* display_without_server = ":119";

}  // namespace blankwatch::testing
