/*
 * Implements lockable buffers held in plain memory, with vertex and index buffers sharing
 * BufferStore. A caller locks a range, writes through the pointer and unlocks, at which point the
 * owning device is told which bytes were covered. A write counter lets IndexRange know when its
 * kept answer is stale.
 */
#include "platform/gfx/headless/HeadlessBuffer.h"

#include "platform/gfx/headless/HeadlessDevice.h"

#include <algorithm>

namespace plat::gfx {

GfxResult BufferStore::Lock(HeadlessDevice* owner, std::uint32_t offset, std::uint32_t size, void** data) {
  if (data == nullptr) {
    return GfxResult::InvalidCall;
  }
  *data = nullptr;
  if (owner == nullptr || locked_) {
    return GfxResult::InvalidCall;
  }
  if (const auto failure = owner->TakeFailure(GfxCall::Lock)) {
    return *failure;
  }
  if (offset > desc_.length) {
    return GfxResult::InvalidCall;
  }
  // Size 0 means the rest: in 64 bytes, offset 16 gives 48. Offset 64 leaves 0 and is refused.
  if (size == 0) {
    size = desc_.length - offset;
  }
  // Comparing with the remainder avoids the overflow that `offset + size` could have.
  if (size > desc_.length - offset || size == 0) {
    return GfxResult::InvalidCall;
  }
  locked_ = true;
  ++writes_;
  owner->BufferChanged();
  lockOffset_ = offset;
  lockSize_ = size;
  *data = bytes_.data() + offset;
  return GfxResult::Ok;
}

GfxResult BufferStore::Unlock(HeadlessDevice* owner, const HeadlessResource& buffer) {
  if (owner == nullptr || !locked_) {
    return GfxResult::InvalidCall;
  }
  locked_ = false;
  // Counted again because bytes may have changed since Lock, after a range was kept.
  ++writes_;
  owner->BufferChanged();
  owner->BufferWritten(buffer, bytes_, lockOffset_, lockSize_);
  return GfxResult::Ok;
}

HeadlessVertexBuffer::HeadlessVertexBuffer(HeadlessDevice* owner, const BufferDesc& desc)
    : HeadlessResource(owner, desc.pool, "vertex buffer", true), store_(desc) {}

GfxDevice* HeadlessVertexBuffer::GetDevice() const {
  return Owner();
}

HeadlessIndexBuffer::HeadlessIndexBuffer(HeadlessDevice* owner, const BufferDesc& desc)
    : HeadlessResource(owner, desc.pool, "index buffer", true), store_(desc) {}

GfxDevice* HeadlessIndexBuffer::GetDevice() const {
  return Owner();
}

HeadlessIndexBuffer::Range HeadlessIndexBuffer::IndexRange(std::uint32_t start, std::uint32_t end) const {
  if (rangeStart_ != rangeEnd_ && rangeStart_ == start && rangeEnd_ == end &&
      rangeWrites_ == store_.Writes()) {
    return range_;
  }
  // Starts inverted so that the first index sets both ends: 7, 3, 9 gives low 3, high 9.
  Range range{0xFFFF, 0};
  for (std::uint32_t i = start; i < end; ++i) {
    const std::uint16_t index = Index(i);
    range.low = std::min(range.low, index);
    range.high = std::max(range.high, index);
  }
  range_ = range;
  rangeStart_ = start;
  rangeEnd_ = end;
  rangeWrites_ = store_.Writes();
  return range;
}

} // namespace plat::gfx
