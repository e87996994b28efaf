// What the process holds on the heap, for tests that bound what a store or
// a queue keeps in memory.
#pragma once

#include <malloc.h>

#include <cstddef>
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#include <sanitizer/allocator_interface.h>
#define VIGIL_TEST_SANITIZER_HEAP 1
#endif
#endif

namespace vigiltest {

// Bytes the process holds allocated (freed blocks a sanitizer keeps aside
// do not count).
inline size_t LiveHeapBytes() {
#ifdef VIGIL_TEST_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// What LiveHeapBytes may count over what the C library's allocator would
// for blocks of bytes in all: ThreadSanitizer's allocator counts a block
// at its size class, up to an eighth over its length.
inline size_t SanitizerHeapSlack(size_t bytes) {
#if defined(VIGIL_TEST_SANITIZER_HEAP) && __has_feature(thread_sanitizer)
  return bytes / 8;
#else
  (void)bytes;
  return 0;
#endif
}

}  // namespace vigiltest
