#pragma once

#include <string>
#include <string_view>

namespace blankwatch {

// One part of a desktop instance key: letters, digits and '.' stay, every other
// byte becomes '_' and two hex digits. Distinct texts stay distinct, and '-' is
// left free to join the parts.
std::string instance_key_part(std::string_view text);

}  // namespace blankwatch
