#pragma once
// The bytes the program holds on the heap now: what the sanitizers' allocator has handed out in a
// sanitizer build, else what the C library's main arena has.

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
