#include "platform/x11/display_key.h"

#include <algorithm>
#include <cctype>

#include "platform/instance_key_text.h"

namespace blankwatch {

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

// The socket the X server of display n listens on, on this machine.
constexpr std::string_view local_socket_prefix = "/tmp/.X11-unix/X";

std::string without_leading_zeros(std::string_view digits)
{
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return std::string(digits);
}

}  // namespace

std::optional<std::string> instance_key_for_display(std::string_view display)
{
    if (display.starts_with('/')) {
        // The whole name is the server's socket, maybe with ".screen" after it
        // (launchd and some session managers hand these out).
        std::string_view path = display;
        if (const std::size_t dot = path.rfind('.'); dot != std::string_view::npos && all_digits(path.substr(dot + 1))) {
            path = path.substr(0, dot);
        }
        if (path.starts_with(local_socket_prefix) && all_digits(path.substr(local_socket_prefix.size()))) {
            return "x11-local-" + without_leading_zeros(path.substr(local_socket_prefix.size()));
        }
        return "x11-path-" + instance_key_part(path);
    }

    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) {
        // The screen: one X server is one desktop, whichever screen is the default.
        if (!all_digits(number.substr(dot + 1))) {
            return std::nullopt;
        }
        number = number.substr(0, dot);
    }
    if (!all_digits(number)) {
        return std::nullopt;
    }
    const std::string tail = "-" + without_leading_zeros(number);

    bool local = false;
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        const std::string protocol = lower(host.substr(0, slash));
        local = protocol == "unix" || protocol == "local";
        host = host.substr(slash + 1);
    }
    // DECnet writes "host::0".
    if (host.ends_with(':')) {
        host.remove_suffix(1);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string host_name = lower(host);
    // Over the local socket; a host name, even this machine's, means TCP, which
    // may reach another server (an SSH tunnel listens on localhost:10).
    if (local || host_name.empty() || host_name == "unix") {
        return "x11-local" + tail;
    }
    return "x11-tcp-" + instance_key_part(host_name) + tail;
}

}  // namespace blankwatch
