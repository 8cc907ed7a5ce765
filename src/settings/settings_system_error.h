#pragma once

#include <string>

namespace blankwatch {

// A system error number as a Chinese cause: "磁盘已满" for ENOSPC; numbers
// without a wording of their own as "系统错误 N", never in English.
std::string system_error_cause(int error_number);

}  // namespace blankwatch
