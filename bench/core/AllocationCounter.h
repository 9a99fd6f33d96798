#pragma once

// The allocation hook of the benchmark programs (AllocationCounter.cpp, linked in by those that
// count): it replaces the global operator new, so only C++ allocations are seen.

#include <cstdio>

// Heap allocations so far in this program, on every thread.
long long allocationCount();
// While on, the call stack of each allocation is kept (the first few thousand since the last
// printAllocationSites).
void traceAllocations(bool on);
// The call stacks kept, grouped and most frequent first, with function, file and line; the
// first `framesToSkip` frames of each (the hook itself) are left out. Forgets them afterwards.
void printAllocationSites(FILE* out, int framesToSkip = 2);
