#pragma once

#include "platform/gfx/GfxObject.h"
#include "platform/gfx/GfxRef.h"
#include "platform/gfx/GfxResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IResourceContext;

enum class VideoResourceKind : std::int32_t {
  Effect = 0,
  Texture = 1,
  Mesh = 2,
  AnimatedMesh = 3,
};

// A GPU resource held in the video manager's table: created on the first request for
// its file name and kept for the whole run, whatever its use count. Load makes the
// device object, Release gives it back; a released resource with uses left is loaded
// again by the manager's next frame. Both reach the table only through its context.
class IVideoResource {
public:
  // File names are held in a fixed buffer; requests with longer names are refused.
  static constexpr std::size_t kMaxFileName = 100;

  IVideoResource(const IVideoResource&) = delete;
  IVideoResource& operator=(const IVideoResource&) = delete;
  virtual ~IVideoResource() = default;

  virtual void Load() = 0;
  virtual void Release() = 0;

  // False, with the name left empty, when `name` does not fit the buffer.
  bool SetFileName(std::string_view name);
  const char* FileName() const { return fileName_; }
  VideoResourceKind Kind() const { return kind_; }
  std::int32_t Id() const { return id_; }
  IResourceContext& Context() const { return *context_; }
  // The device object: the effect, the texture, the generated mesh or (skinned meshes)
  // the vertex buffer; null when not loaded.
  plat::gfx::GfxObject* Object() const { return object_.Get(); }

  std::int32_t useCount = 1;
  bool loaded = false;

protected:
  IVideoResource(IResourceContext& context, VideoResourceKind kind);

  plat::gfx::GfxRef<plat::gfx::GfxObject> object_;

private:
  IResourceContext* context_;
  std::int32_t id_;
  VideoResourceKind kind_;
  char fileName_[kMaxFileName] = {};
};

// The number the next resource object will take as its ID.
std::int32_t PeekNextVideoResourceId();

// Why a resource whose file reads well has no object: the device refused to make it,
// in the words its result has for the player.
std::string DeviceRefusalReason(plat::gfx::GfxResult result);
