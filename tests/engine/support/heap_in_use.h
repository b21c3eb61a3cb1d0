#pragma once
// The bytes the program holds on the heap now: what the sanitizers' allocator has handed out in a
// sanitizer build, else what the C library's main arena has. And the most it held at once since a
// reset, which catches what is made and freed within an operation: watched through the
// sanitizers' allocation hook; elsewhere (the C library keeps no such mark) only what is held
// when asked.

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORRIN_HEAP_FROM_SANITIZER 1
#endif
#endif
#if !defined(QUORRIN_HEAP_FROM_SANITIZER) && defined(__SANITIZE_ADDRESS__)
#define QUORRIN_HEAP_FROM_SANITIZER 1
#endif

#ifdef QUORRIN_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
inline size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
#include <malloc.h>
inline size_t HeapInUse() { return mallinfo2().uordblks; }
#endif

inline std::atomic<size_t>& HeapPeakMark() {
    static std::atomic<size_t> mark{0};
    return mark;
}

inline void RaiseHeapPeak(size_t now) {
    std::atomic<size_t>& mark = HeapPeakMark();
    size_t seen = mark.load(std::memory_order_relaxed);
    while (now > seen && !mark.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

// Starts watching (once) and sets the mark to what is held now.
inline void ResetHeapPeak() {
#ifdef QUORRIN_HEAP_FROM_SANITIZER
    // Hooks cannot be taken back: installed once, they only raise the mark.
    static const bool watching = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t) { RaiseHeapPeak(__sanitizer_get_current_allocated_bytes()); },
        [](const volatile void*) {});
    (void)watching;
#endif
    HeapPeakMark().store(HeapInUse(), std::memory_order_relaxed);
}

// The most held at once since the last ResetHeapPeak.
inline size_t HeapPeak() {
    RaiseHeapPeak(HeapInUse());
    return HeapPeakMark().load(std::memory_order_relaxed);
}
