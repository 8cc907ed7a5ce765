#include "platform/freed_memory.h"

namespace blankwatch {

// The Windows heap gives blocks this large back to the system when they are freed.
void return_freed_memory() {}

}  // namespace blankwatch
