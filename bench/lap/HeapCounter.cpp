// Preloaded into the lap's child (LD_PRELOAD) to count its heap: every malloc, calloc,
// realloc, aligned allocation and operator new of the process, at the size malloc gives
// (malloc_usable_size), split by who asked. An allocation called from the OpenGL driver's
// libraries (Mesa's DRI driver, gallium, LLVM, the GL and EGL dispatchers, libdrm) is the
// driver's: on a phone its textures and buffers live in the GPU's memory, while llvmpipe keeps
// them on the heap. Everything else is the game's: our code and the libraries it calls itself
// (SDL, the decoders, FreeType, the C++ library).
//
// At exit the peaks go to the file named by SORVEL_HEAP_REPORT as one line:
//   heap: game peak <bytes>, driver peak <bytes>, process peak <bytes>, game at exit <bytes>,
//   game calls <n>, driver calls <n>
// (the calls: how many allocations each side asked for, reallocations included).
// The process peak is the highest sum of both, as heaptrack reports it.
//
// Everything here runs inside malloc: no allocation, no C++ runtime, fixed storage only.

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<int64_t> gGame{0};
std::atomic<int64_t> gDriver{0};
std::atomic<int64_t> gGamePeak{0};
std::atomic<int64_t> gDriverPeak{0};
std::atomic<int64_t> gProcessPeak{0};
std::atomic<int64_t> gGameCalls{0};
std::atomic<int64_t> gDriverCalls{0};
char gReportPath[512];

void raise(std::atomic<int64_t>& peak, int64_t value) {
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

// Which library a return address lies in, cached by code page: most of a run's allocations
// come from a few hundred call sites.
constexpr size_t kPageSlots = 1 << 16;
std::atomic<uintptr_t> gPages[kPageSlots];  // (page << 2) | known << 1 | driver

bool nameIsDriver(const char* name) {
    static const char* const kDriverParts[] = {"/dri/",         "swrast", "gallium", "libLLVM",
                                               "libGLX",        "libGL.", "libEGL",  "glapi",
                                               "libGLdispatch", "libdrm"};
    for (const char* part : kDriverParts) {
        if (std::strstr(name, part) != nullptr) {
            return true;
        }
    }
    return false;
}

bool calledFromDriver(const void* caller) {
    const auto address = reinterpret_cast<uintptr_t>(caller);
    const uintptr_t page = address >> 12;
    std::atomic<uintptr_t>& slot = gPages[(page ^ (page >> 16)) & (kPageSlots - 1)];
    const uintptr_t cached = slot.load(std::memory_order_relaxed);
    if ((cached >> 2) == page && (cached & 2) != 0) {
        return (cached & 1) != 0;
    }
    Dl_info info{};
    const bool driver =
        ::dladdr(caller, &info) != 0 && info.dli_fname != nullptr && nameIsDriver(info.dli_fname);
    slot.store((page << 2) | 2 | (driver ? 1 : 0), std::memory_order_relaxed);
    return driver;
}

// The driver's live blocks: an open-addressed set of addresses in memory of its own, so that a
// free knows which count the block was in.
constexpr size_t kSetSlots = size_t{1} << 20;
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kGone = 1;
uintptr_t* gSet = nullptr;
size_t gSetUsed = 0;  // live and gone slots
std::atomic_flag gSetLock = ATOMIC_FLAG_INIT;
bool gSetFull = false;

struct SetLock {
    SetLock() {
        while (gSetLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SetLock() { gSetLock.clear(std::memory_order_release); }
};

size_t slotOf(uintptr_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<size_t>(key) & (kSetSlots - 1);
}

// Caller holds the lock.
void rebuildSet() {
    size_t live = 0;
    for (size_t i = 0; i < kSetSlots; ++i) {
        if (gSet[i] == kGone) {
            gSet[i] = kEmpty;
        } else if (gSet[i] != kEmpty) {
            ++live;
        }
    }
    // Reinserting in place: moving each live key to its first free probe slot.
    for (size_t i = 0; i < kSetSlots; ++i) {
        const uintptr_t key = gSet[i];
        if (key == kEmpty) {
            continue;
        }
        gSet[i] = kEmpty;
        size_t at = slotOf(key);
        while (gSet[at] != kEmpty) {
            at = (at + 1) & (kSetSlots - 1);
        }
        gSet[at] = key;
    }
    gSetUsed = live;
}

bool insertDriverBlock(void* block) {
    SetLock lock;
    if (gSet == nullptr && !gSetFull) {
        void* memory = ::mmap(nullptr, kSetSlots * sizeof(uintptr_t), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            gSetFull = true;
        } else {
            gSet = static_cast<uintptr_t*>(memory);
        }
    }
    if (gSet == nullptr) {
        return false;
    }
    if (gSetUsed >= kSetSlots / 2) {
        rebuildSet();
        if (gSetUsed >= kSetSlots / 2) {
            return false;  // counted as the game's from here on: never less than the truth
        }
    }
    const auto key = reinterpret_cast<uintptr_t>(block);
    size_t at = slotOf(key);
    while (gSet[at] != kEmpty && gSet[at] != kGone) {
        at = (at + 1) & (kSetSlots - 1);
    }
    if (gSet[at] == kEmpty) {
        ++gSetUsed;
    }
    gSet[at] = key;
    return true;
}

bool removeDriverBlock(void* block) {
    SetLock lock;
    if (gSet == nullptr) {
        return false;
    }
    const auto key = reinterpret_cast<uintptr_t>(block);
    for (size_t at = slotOf(key);; at = (at + 1) & (kSetSlots - 1)) {
        if (gSet[at] == kEmpty) {
            return false;
        }
        if (gSet[at] == key) {
            gSet[at] = kGone;
            return true;
        }
    }
}

void counted(void* block, const void* caller) {
    if (block == nullptr) {
        return;
    }
    const auto bytes = static_cast<int64_t>(::malloc_usable_size(block));
    if (calledFromDriver(caller) && insertDriverBlock(block)) {
        gDriverCalls.fetch_add(1, std::memory_order_relaxed);
        raise(gDriverPeak, gDriver.fetch_add(bytes, std::memory_order_relaxed) + bytes);
    } else {
        gGameCalls.fetch_add(1, std::memory_order_relaxed);
        raise(gGamePeak, gGame.fetch_add(bytes, std::memory_order_relaxed) + bytes);
    }
    raise(gProcessPeak,
          gGame.load(std::memory_order_relaxed) + gDriver.load(std::memory_order_relaxed));
}

void uncounted(void* block) {
    if (block == nullptr) {
        return;
    }
    const auto bytes = static_cast<int64_t>(::malloc_usable_size(block));
    if (removeDriverBlock(block)) {
        gDriver.fetch_sub(bytes, std::memory_order_relaxed);
    } else {
        gGame.fetch_sub(bytes, std::memory_order_relaxed);
    }
}

__attribute__((constructor)) void start() {
    const char* path = std::getenv("SORVEL_HEAP_REPORT");
    if (path != nullptr) {
        std::snprintf(gReportPath, sizeof gReportPath, "%s", path);
    }
    // Programs the game starts (a browser for a link) are not this process.
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("SORVEL_HEAP_REPORT");
}

__attribute__((destructor)) void report() {
    if (gReportPath[0] == '\0') {
        return;
    }
    char line[256];
    const int length = std::snprintf(
        line, sizeof line,
        "heap: game peak %lld, driver peak %lld, process peak %lld, game at exit %lld, game "
        "calls %lld, driver calls %lld\n",
        static_cast<long long>(gGamePeak.load()), static_cast<long long>(gDriverPeak.load()),
        static_cast<long long>(gProcessPeak.load()), static_cast<long long>(gGame.load()),
        static_cast<long long>(gGameCalls.load()), static_cast<long long>(gDriverCalls.load()));
    const int file = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0 && length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(file, line, static_cast<size_t>(length));
        ::close(file);
    }
}

void* allocate(size_t size, const void* caller) {
    void* block = __libc_malloc(size);
    counted(block, caller);
    return block;
}

void* allocateAligned(size_t alignment, size_t size, const void* caller) {
    void* block = __libc_memalign(alignment, size);
    counted(block, caller);
    return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    return allocate(size, __builtin_return_address(0));
}

void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    counted(block, __builtin_return_address(0));
    return block;
}

void* realloc(void* block, size_t size) noexcept {
    if (block == nullptr) {
        return allocate(size, __builtin_return_address(0));
    }
    // Counted out and in again, so a block lands in the count of whoever asked last. A failed
    // realloc leaves the old block, counted again.
    uncounted(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) {
        counted(block, __builtin_return_address(0));
        return nullptr;
    }
    counted(moved, __builtin_return_address(0));
    return moved;
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

void free(void* block) noexcept {
    uncounted(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
    return allocateAligned(alignment, size, __builtin_return_address(0));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return allocateAligned(alignment, size, __builtin_return_address(0));
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = allocateAligned(alignment, size, __builtin_return_address(0));
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

void* valloc(size_t size) noexcept {
    void* block = __libc_valloc(size);
    counted(block, __builtin_return_address(0));
    return block;
}

void* pvalloc(size_t size) noexcept {
    void* block = __libc_pvalloc(size);
    counted(block, __builtin_return_address(0));
    return block;
}

}  // extern "C"

// operator new is replaced too, so that the caller seen is the code that asked (LLVM's
// allocations go through it) rather than the C++ library.
namespace {

void* newBlock(size_t size, const void* caller) {
    void* block = allocate(size == 0 ? 1 : size, caller);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* newAligned(size_t size, std::align_val_t alignment, const void* caller) {
    void* block = allocateAligned(static_cast<size_t>(alignment), size == 0 ? 1 : size, caller);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new(size_t size) {
    return newBlock(size, __builtin_return_address(0));
}
void* operator new[](size_t size) {
    return newBlock(size, __builtin_return_address(0));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment) {
    return newAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return newAligned(size, alignment, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<size_t>(alignment), size == 0 ? 1 : size,
                           __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(static_cast<size_t>(alignment), size == 0 ? 1 : size,
                           __builtin_return_address(0));
}
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete[](void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t) noexcept {
    free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    free(block);
}
