#include "platform/gfx/GfxObject.h"

namespace plat::gfx {

std::uint32_t GfxObject::AddRef() {
  if (container_ != nullptr) {
    return container_->AddRef();
  }
  return ++refs_;
}

std::uint32_t GfxObject::Release() {
  if (container_ != nullptr) {
    return container_->Release();
  }
  // A release past zero is a caller's bug; ignoring it beats freeing twice.
  if (refs_ == 0) {
    return 0;
  }
  const std::uint32_t left = --refs_;
  if (left == 0) {
    delete this;
  }
  return left;
}

std::uint32_t GfxObject::RefCount() const {
  return container_ != nullptr ? container_->RefCount() : refs_;
}

} // namespace plat::gfx
