#pragma once

#include <utility>

namespace plat::gfx {

// Holds one reference to a graphics object and gives it back when it goes.
template <class T> class GfxRef {
public:
  GfxRef() = default;
  // Takes over a reference the caller already owns (a Create call's result).
  static GfxRef Adopt(T* p) {
    GfxRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static GfxRef Share(T* p) {
    if (p != nullptr) {
      p->AddRef();
    }
    return Adopt(p);
  }
  GfxRef(const GfxRef& o) : p_(o.p_) {
    if (p_ != nullptr) {
      p_->AddRef();
    }
  }
  GfxRef(GfxRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GfxRef& operator=(GfxRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GfxRef() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      p->Release();
    }
  }
  // For Create calls that fill a T**: drops what is held and returns the slot.
  T** Out() {
    Reset();
    return &p_;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T* p_ = nullptr;
};

} // namespace plat::gfx
