#include <malloc.h>

#include "platform/freed_memory.h"

namespace blankwatch {

// glibc serves blocks the size of a screen from its heap once one such block
// has been freed, and keeps up to twice that size free there.
void return_freed_memory() { malloc_trim(0); }

}  // namespace blankwatch
