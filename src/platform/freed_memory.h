#pragma once

namespace blankwatch {

// Hands memory the program has freed back to the system. An overlay's still
// images are the largest blocks the program ever frees, and the C library may
// otherwise keep them for later use for the whole run.
void return_freed_memory();

}  // namespace blankwatch
