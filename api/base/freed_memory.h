#pragma once
// Memory the process has freed, handed back to the system.

namespace orvel {

// After a large passing use of the heap (the page cache of a county's fill), the C library
// keeps the freed pages for the process, which then holds that peak for the rest of its life.
// Hands them back; where the C library is not glibc, nothing happens.
void return_freed_memory();

}  // namespace orvel
