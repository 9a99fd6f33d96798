#pragma once

// The allocation hook of the benchmark programs (AllocationCounter.cpp, linked in by those that
// count): it replaces the global operator new, so only C++ allocations are seen.

#include <cstdio>

// Heap allocations so far in this program, on every thread: C++ allocations (operator new).
long long allocationCount();
// The C library's allocations called directly (malloc, calloc, realloc; not those made for
// operator new), on every thread. Not counted (0) in sanitizer builds, which bring their own
// allocator.
long long cAllocationCount();
// While on, the call stack of each allocation is kept (the first few thousand since the last
// printAllocationSites).
void traceAllocations(bool on);
// The call stacks kept, grouped and most frequent first, with function, file and line; the
// first `framesToSkip` frames of each (the hook itself) are left out. Forgets them afterwards.
void printAllocationSites(FILE* out, int framesToSkip = 2);
