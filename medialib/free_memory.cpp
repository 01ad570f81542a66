/*
 * Gives freed heap memory back to the system through glibc's malloc_trim.
 */
#include "medialib/free_memory.h"

#include <malloc.h>

namespace kestrel {

// A pad of 0 keeps no spare memory at the heap's top.
void ReturnFreeMemory() {
  ::malloc_trim(0);
}

}  // namespace kestrel
