#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <string>

namespace plat::gfx {

class HeadlessDevice;

// What every headless object keeps besides its interface: the device that made it, a
// number unique on that device (the draw records name objects by it), a label (a file
// name, or what the device made it for) and its pool.
//
// A tracked object is in the device's table of live objects from construction to
// destruction; parts of other objects (a texture's surface) are not tracked.
class HeadlessResource {
public:
  HeadlessResource(const HeadlessResource&) = delete;
  HeadlessResource& operator=(const HeadlessResource&) = delete;

  std::uint32_t Id() const { return id_; }
  const std::string& Label() const { return label_; }
  Pool ResourcePool() const { return pool_; }
  HeadlessDevice* Owner() const { return owner_; }
  virtual std::uint32_t References() const = 0;
  // The device is going away: every later call on the object fails.
  virtual void Orphan() { owner_ = nullptr; }

protected:
  HeadlessResource(HeadlessDevice* owner, Pool pool, std::string label, bool tracked);
  virtual ~HeadlessResource();

private:
  HeadlessDevice* owner_;
  std::uint32_t id_;
  Pool pool_;
  std::string label_;
  bool tracked_;
};

} // namespace plat::gfx
