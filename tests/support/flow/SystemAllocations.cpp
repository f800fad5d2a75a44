// The C library's allocator, counted per thread: every entry point that hands out a
// block is replaced by one that counts, then calls the library's own.
#include "support/flow/SystemAllocations.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own malloc and free, so 0 leaves out the replacements at the end and
// Counting() returns false.
#define QUILL_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILL_COUNTS_MALLOC 0
#endif
#endif
#ifndef QUILL_COUNTS_MALLOC
#define QUILL_COUNTS_MALLOC 1
#endif

namespace {
// Plain thread-locals of the executable: reaching them allocates nothing.
thread_local bool t_counting = false;
thread_local std::uint64_t t_blocks = 0;

inline void Count() {
  // The flag is per thread, so blocks taken by other threads during a measurement do not enter
  // this thread's count.
  if (t_counting) {
    ++t_blocks;
  }
}
} // namespace

namespace quill::test {

bool SystemAllocations::Counting() {
  return QUILL_COUNTS_MALLOC != 0;
}

void SystemAllocations::Start() {
  // Each Start discards the previous total, so measurements cannot be nested.
  t_blocks = 0;
  t_counting = true;
}

std::uint64_t SystemAllocations::Stop() {
  t_counting = false;
  return t_blocks;
}

} // namespace quill::test

#if QUILL_COUNTS_MALLOC
extern "C" {
// glibc's own names for its allocator: forwarding to malloc itself would re-enter the replacement
// without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  // Counts one request per call, even when the block is resized in place.
  Count();
  return __libc_realloc(block, size);
}
// Not counted, as the total is of requests, not of live blocks; it must still hand blocks back to
// the allocator they came from.
void free(void* block) noexcept {
  __libc_free(block);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  // The bit test passes only powers of two: 32 & 31 is 0, but 24 & 23 is 16. Rejected calls return
  // before Count().
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  Count();
  void* const block = __libc_memalign(alignment, size);
  // Errors are returned and `*out` stays untouched; a null block for size 0 counts as success.
  if (block == nullptr && size != 0) {
    return ENOMEM;
  }
  *out = block;
  return 0;
}
}
#endif
