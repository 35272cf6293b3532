/*
 * Hands glibc's freed heap pages back to the system; elsewhere does nothing.
 */
#include "base/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvel {

void return_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orvel
