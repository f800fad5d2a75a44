#pragma once

#include "platform/gfx/GfxResult.h"

#include <cstddef>
#include <cstring>

// Copies `bytes` into a vertex or index buffer through one whole-buffer lock; false
// when there is no buffer or it cannot be locked.
template <class Buffer> bool FillBuffer(Buffer* buffer, const void* data, std::size_t bytes) {
  void* target = nullptr;
  if (buffer == nullptr || plat::gfx::Failed(buffer->Lock(0, 0, &target))) {
    return false;
  }
  std::memcpy(target, data, bytes);
  buffer->Unlock();
  return true;
}
