// Memory the program freed, handed back to the system. The C library keeps freed heap
// memory for later use; after a burst of short-lived allocations (thousands of files
// opened and closed while a run is set up, a conversion's buffers at its end) the process
// would otherwise keep its peak size although little of it is in use.
#pragma once

namespace kestrel {

// Returns the free pages of every heap of the process to the system (any thread).
void ReturnFreeMemory();

}  // namespace kestrel
