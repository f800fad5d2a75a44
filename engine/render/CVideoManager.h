#pragma once

#include "engine/core/CPoolAllocator.h"
#include "engine/core/CPoolDeleter.h"
#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/render/CFontRecord.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/IVideoResource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace plat {
class Mutex;
}
namespace plat::gfx {
class GfxDevice;
class GfxIndexBuffer;
class GfxVertexBuffer;
} // namespace plat::gfx

class CAnimationClip;
class IRenderOwner;
class C2DRenderInstance;
class CBitTextRecord;

template <class T> using PoolVector = std::vector<T, CPoolAllocator<T>>;
template <class K, class V>
using PoolOrderedMap = std::map<K, V, std::less<K>, CPoolAllocator<std::pair<const K, V>>>;

// The one table of GPU resources. Effects, textures and meshes are requested by file
// name, counted by use and addressed by their index in the table (-1: none); entries
// are only ever appended. Also holds the bitmap fonts, the game's two locks and the
// per-frame copies the renderer draws from.
class CVideoManager {
public:
  CVideoManager();
  ~CVideoManager();
  CVideoManager(const CVideoManager&) = delete;
  CVideoManager& operator=(const CVideoManager&) = delete;

  static CVideoManager& GetInstance();

  // Handed over at start-up by the game, before anything is loaded.
  void SetDevice(plat::gfx::GfxDevice* device) { device_ = device; }
  plat::gfx::GfxDevice* Device() const { return device_; }
  void SetLocks(std::shared_ptr<plat::Mutex> renderLock, std::shared_ptr<plat::Mutex> cameraLock);
  plat::Mutex* RenderLock() const { return renderLock_.get(); }
  plat::Mutex* CameraLock() const { return cameraLock_.get(); }

  // Requests by name (letter case ignored, whatever the kind already there). A name of
  // 100 characters or more is refused with -1.
  std::int32_t LoadShader(std::string_view fileName);
  std::int32_t LoadTexture(std::string_view fileName);
  // A static mesh by exact name, bound to the object's render instance. The first
  // object to load a file outside a level gets a fresh render instance.
  std::int32_t LoadMesh(IRenderOwner& object, std::string_view fileName, bool level);
  // A skinned mesh (base -1) or, with the mesh's index as base, the clip of one action.
  // Returns the mesh's index, or -1 when the file is missing or damaged (nothing is
  // added or replaced then).
  std::int32_t LoadAnimation(IRenderOwner& object, std::string_view path, std::int32_t action,
                             std::int32_t baseMesh);
  // The clip of an action of a skinned mesh; an action never loaded gets an empty
  // entry and null.
  CAnimationClip* GetAnimationClipIndex(std::int32_t meshIndex, std::int32_t action);
  // An object that goes stops being the owner of the meshes it loaded: a mesh whose
  // file turns up (or is read again) later then colours no one's instance.
  void ForgetMeshOwner(const IRenderOwner& object);
  void SetMeshTexture(std::int32_t meshIndex, std::int32_t textureIndex);
  void SetMeshShader(std::int32_t meshIndex, std::int32_t shaderIndex);
  void AcquireResource(std::int32_t index);
  // Gives back one use of a resource. Index 0 and indices outside the table are left
  // alone: no user gives back a use of the table's first entry.
  void DropUse(std::int32_t index);
  plat::gfx::GfxObject* GetResourceObject(std::int32_t index) const;
  // A generated sphere mesh for debugging, bound to the object's render instance.
  void CreateDebugSphere(IRenderOwner& object, float radius);
  // The frame's copies of the object registry's maps: each render instance by value
  // into the opaque or translucent list of its kind (in ID order), and the sprite and
  // text maps as they stand.
  void CollectStaticInstances();
  void CollectAnimatedInstances();
  void CopySpriteMap();
  void CopyTextMap();
  // Once per frame: loads every resource with uses that is not loaded.
  void LoadPendingResources();
  // Around a device reset: effects and textures (default pool) are released before
  // and loaded again after; meshes live in the managed pool and stay.
  void OnLostDevice();
  void OnResetDevice();
  // At shutdown, before the device goes: Release on every resource in table order.
  void ReleaseAllResources();
  void CopyCameraMatrices(const CMatrix& projection, const CMatrix& view, const CVector3& eye);

  // Managed-pool buffers; a failure shows a "D3D Error" box and returns false.
  bool CreateVertexBuffer(std::uint32_t length, plat::gfx::GfxVertexBuffer** buffer);
  bool CreateIndexBuffer(std::uint32_t length, plat::gfx::GfxIndexBuffer** buffer);

  // -1 when the file cannot be read or is not a font.
  std::int32_t LoadFont(std::string_view fontFile, std::string_view textureFile);

  std::int32_t ResourceCount() const { return static_cast<std::int32_t>(resources_.size()); }
  // Null outside the table.
  IVideoResource* GetResource(std::int32_t index) const;
  std::int32_t FontCount() const { return static_cast<std::int32_t>(fonts_.size()); }
  CFontRecord* GetFont(std::int32_t index) const;
  std::uint32_t BufferBytes() const { return bufferBytes_; }
  bool fullScreenCopy = false;
  const CMatrix& Projection() const { return projection_; }
  const CMatrix& View() const { return view_; }
  const CVector3& Eye() const { return eye_; }

  // The renderer's per-frame copies.
  PoolOrderedMap<std::uint32_t, C2DRenderInstance*> spriteCopy;
  PoolVector<CRenderInstance> staticOpaque;
  PoolVector<CRenderInstance> staticTranslucent;
  PoolVector<CRenderInstance> animatedOpaque;
  PoolVector<CRenderInstance> animatedTranslucent;
  PoolOrderedMap<std::uint32_t, CBitTextRecord*> textCopy;

private:
  std::int32_t RequestByName(std::string_view fileName, VideoResourceKind kind);
  std::int32_t Append(std::unique_ptr<IVideoResource> resource);

  plat::gfx::GfxDevice* device_ = nullptr;
  std::shared_ptr<plat::Mutex> renderLock_;
  std::shared_ptr<plat::Mutex> cameraLock_;
  PoolVector<std::unique_ptr<IVideoResource>> resources_;
  PoolVector<PoolPtr<CFontRecord>> fonts_;
  std::uint32_t bufferBytes_ = 0;
  CMatrix projection_;
  CMatrix view_;
  CVector3 eye_;
};

// The clip of an action of a skinned mesh in the game's video manager.
CAnimationClip* GetAnimationClipIndex(std::int32_t meshIndex, std::int32_t action);
