// The replacement lives alone in its file: seen beside the library's inlined calls, the
// compiler takes its `free` for a mismatch with `operator new`.
#include "CountingNew.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILL_COUNTS_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILL_COUNTS_NEW 0
#endif
#endif
#ifndef QUILL_COUNTS_NEW
#define QUILL_COUNTS_NEW 1
#endif

namespace {
thread_local bool t_countAllocations = false;
thread_local uint64_t t_allocations = 0;
} // namespace

namespace quill::test {

void StartCountingNew() {
  t_allocations = 0;
  t_countAllocations = true;
}

uint64_t StopCountingNew() {
  t_countAllocations = false;
  return t_allocations;
}

} // namespace quill::test

#if QUILL_COUNTS_NEW
void* operator new(std::size_t size) {
  if (t_countAllocations) {
    ++t_allocations;
  }
  if (void* const memory = std::malloc(size != 0 ? size : 1)) {
    return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#endif
