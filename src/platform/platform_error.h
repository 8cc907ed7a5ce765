#pragma once

#include <stdexcept>
#include <string>

namespace blankwatch {

// A failure of a desktop operation; the message is Chinese and shown to the user as it is.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace blankwatch
