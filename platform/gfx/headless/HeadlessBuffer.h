#pragma once

#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/gfx/headless/HeadlessResource.h"

#include <cstdint>
#include <span>
#include <vector>

namespace plat::gfx {

// The bytes of a buffer and its lock, shared by vertex and index buffers.
class BufferStore {
public:
  BufferStore(const BufferDesc& desc) : desc_(desc), bytes_(desc.length) {}

  GfxResult Lock(HeadlessDevice* owner, std::uint32_t offset, std::uint32_t size, void** data);
  // Tells the owner what the lock wrote.
  GfxResult Unlock(HeadlessDevice* owner, const HeadlessResource& buffer);
  bool Locked() const { return locked_; }
  const BufferDesc& Desc() const { return desc_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // Changes with every lock and unlock: what was read of the bytes before may be stale.
  std::uint64_t Writes() const { return writes_; }

private:
  BufferDesc desc_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t writes_ = 0;
  bool locked_ = false;
  std::uint32_t lockOffset_ = 0;
  std::uint32_t lockSize_ = 0;
};

class HeadlessVertexBuffer final : public GfxVertexBuffer, public HeadlessResource {
public:
  HeadlessVertexBuffer(HeadlessDevice* owner, const BufferDesc& desc);

  GfxDevice* GetDevice() const override;
  GfxResult Lock(std::uint32_t offset, std::uint32_t size, void** data) override {
    return store_.Lock(Owner(), offset, size, data);
  }
  GfxResult Unlock() override { return store_.Unlock(Owner(), *this); }
  BufferDesc GetDesc() const override { return store_.Desc(); }
  std::uint32_t References() const override { return RefCount(); }

  const BufferStore& Store() const { return store_; }

private:
  BufferStore store_;
};

class HeadlessIndexBuffer final : public GfxIndexBuffer, public HeadlessResource {
public:
  HeadlessIndexBuffer(HeadlessDevice* owner, const BufferDesc& desc);

  GfxDevice* GetDevice() const override;
  GfxResult Lock(std::uint32_t offset, std::uint32_t size, void** data) override {
    return store_.Lock(Owner(), offset, size, data);
  }
  GfxResult Unlock() override { return store_.Unlock(Owner(), *this); }
  BufferDesc GetDesc() const override { return store_.Desc(); }
  std::uint32_t References() const override { return RefCount(); }

  const BufferStore& Store() const { return store_; }
  std::uint32_t IndexCount() const { return store_.Desc().length / 2; }
  std::uint16_t Index(std::uint32_t i) const {
    const auto b = store_.Bytes();
    return static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  }
  // The smallest and largest index among [start, end) (start < end <= IndexCount()).
  // A mesh draws the same range frame after frame: the last answer is kept until the
  // buffer is locked again.
  struct Range {
    std::uint16_t low;
    std::uint16_t high;
  };
  Range IndexRange(std::uint32_t start, std::uint32_t end) const;

private:
  BufferStore store_;
  mutable Range range_{};
  mutable std::uint32_t rangeStart_ = 0;
  mutable std::uint32_t rangeEnd_ = 0; // equal to rangeStart_: nothing kept
  mutable std::uint64_t rangeWrites_ = 0;
};

} // namespace plat::gfx
