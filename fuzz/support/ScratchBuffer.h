#pragma once
// A buffer kept for the whole run, so that an input does not pay for allocating and
// clearing a large block. Each input takes the first `size` bytes; under
// AddressSanitizer the rest is poisoned, so that an access past what the input took is
// reported as it would be past a block of exactly that size. The bytes taken keep
// whatever the previous input left: only code that clears what it uses may take them.

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QUILL_FUZZ_POISON(begin, size) ASAN_POISON_MEMORY_REGION(begin, size)
#define QUILL_FUZZ_UNPOISON(begin, size) ASAN_UNPOISON_MEMORY_REGION(begin, size)
#endif
#endif
#ifndef QUILL_FUZZ_POISON
#define QUILL_FUZZ_POISON(begin, size) ((void)(begin), (void)(size))
#define QUILL_FUZZ_UNPOISON(begin, size) ((void)(begin), (void)(size))
#endif

namespace quill::fuzz {

template <std::size_t kCapacity> class ScratchBuffer {
public:
  // A target sizes the buffer for its largest input: asking for more is its own fault.
  void* Take(std::size_t size) {
    if (size > kCapacity) {
      __builtin_trap();
    }
    QUILL_FUZZ_UNPOISON(bytes_, size);
    QUILL_FUZZ_POISON(bytes_ + size, kCapacity - size);
    return bytes_;
  }

private:
  alignas(16) std::uint8_t bytes_[kCapacity];
};

} // namespace quill::fuzz
