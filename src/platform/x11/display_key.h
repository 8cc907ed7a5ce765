#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace blankwatch {

// The desktop instance key of an X display name ([protocol/][host]:display[.screen],
// or a socket path and :display). Local connections (no host, "unix", or the
// unix and local protocols) are one desktop whatever the screen; a host over
// TCP is a desktop of its own. Nothing when the name isn't a display name.
std::optional<std::string> instance_key_for_display(std::string_view display);

}  // namespace blankwatch
