// Replaces the global allocation functions of the benchmark program to count allocations. In a
// file of its own so that the compiler does not pair the bodies with their callers.
//
// While tracing is on, the call stack of every allocation is kept too (in fixed storage, so
// the hook itself never allocates), to find where a frame allocates without a debugger.

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SORVEL_SANITIZED_ALLOCATOR 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(SORVEL_SANITIZED_ALLOCATOR)
#define SORVEL_COUNT_C_ALLOCATIONS 1
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}
#endif

namespace {

std::atomic<long long> gAllocations{0};
std::atomic<long long> gCAllocations{0};

// The block operator new hands out: from the C library, uncounted as a C allocation.
void* blockOf(std::size_t size) {
#ifdef SORVEL_COUNT_C_ALLOCATIONS
    return __libc_malloc(size);
#else
    return std::malloc(size);
#endif
}

constexpr int kStackDepth = 24;
constexpr int kMaxTraces = 4096;

struct Trace {
    void* frames[kStackDepth];
    int depth;
};

std::atomic<bool> gTracing{false};
std::atomic<int> gTraceCount{0};
std::array<Trace, kMaxTraces> gTraces;
thread_local bool tInsideTrace = false;

// Not inlined, so that every kept stack starts with this and the hook: two frames to skip.
__attribute__((noinline)) void recordTrace() {
    if (tInsideTrace) {
        return;
    }
    int slot = gTraceCount.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kMaxTraces) {
        return;
    }
    tInsideTrace = true;
    Trace& trace = gTraces[static_cast<size_t>(slot)];
    trace.depth = ::backtrace(trace.frames, kStackDepth);
    tInsideTrace = false;
}

// "function at file:line" for one return address, through addr2line on the module holding it.
std::string describeAddress(void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "?";
    }
    // A return address points after the call; one byte back lands inside it.
    auto offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%zx", static_cast<size_t>(offset));
    std::string command =
        "addr2line -C -f -i -p -e '" + std::string(info.dli_fname) + "' " + hex + " 2>/dev/null";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            text += line;
        }
        ::pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text.empty() ? std::string(info.dli_fname) : text;
}

}  // namespace

long long allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

long long cAllocationCount() {
    return gCAllocations.load(std::memory_order_relaxed);
}

#ifdef SORVEL_COUNT_C_ALLOCATIONS
// The C library's own entry points, counted and passed on (free needs no counting).
extern "C" void* malloc(size_t size) noexcept {
    gCAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gTracing.load(std::memory_order_relaxed)) {
        recordTrace();
    }
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) noexcept {
    gCAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) noexcept {
    gCAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gTracing.load(std::memory_order_relaxed)) {
        recordTrace();
    }
    return __libc_realloc(block, size);
}
#endif

void traceAllocations(bool on) {
    if (on) {
        // The first backtrace loads the unwinder, which allocates: do it before tracing.
        void* warm[2];
        ::backtrace(warm, 2);
    }
    gTracing.store(on, std::memory_order_relaxed);
}

void printAllocationSites(FILE* out, int framesToSkip) {
    const int count = std::min(gTraceCount.load(), kMaxTraces);
    // Group identical stacks, most frequent first.
    std::vector<std::pair<int, int>> groups;  // (first trace, occurrences)
    for (int i = 0; i < count; ++i) {
        const Trace& t = gTraces[static_cast<size_t>(i)];
        auto same = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            const Trace& o = gTraces[static_cast<size_t>(g.first)];
            return o.depth == t.depth &&
                   std::memcmp(o.frames, t.frames, sizeof(void*) * static_cast<size_t>(t.depth)) ==
                       0;
        });
        if (same == groups.end()) {
            groups.emplace_back(i, 1);
        } else {
            ++same->second;
        }
    }
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    std::fprintf(out, "%d allocations traced (%zu distinct call stacks)\n", count, groups.size());
    for (const auto& [first, occurrences] : groups) {
        const Trace& t = gTraces[static_cast<size_t>(first)];
        std::fprintf(out, "--- %d x\n", occurrences);
        for (int f = framesToSkip; f < t.depth; ++f) {
            std::fprintf(out, "    %s\n", describeAddress(t.frames[f]).c_str());
        }
    }
    gTraceCount.store(0);
}

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gTracing.load(std::memory_order_relaxed)) {
        recordTrace();
    }
    if (void* p = blockOf(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Every other form too, so that nothing allocated by a library reaches a delete of ours from
// an allocator that is not malloc (sanitizers report such pairs).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gTracing.load(std::memory_order_relaxed)) {
        recordTrace();
    }
    return blockOf(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gTracing.load(std::memory_order_relaxed)) {
        recordTrace();
    }
    const auto a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
