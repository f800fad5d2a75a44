#pragma once

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/render/CFontTable.h"
#include "engine/render/CFrameLists.h"
#include "engine/render/CResourceTable.h"
#include "engine/render/IResourceContext.h"
#include "engine/render/IVideoResource.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CAnimationClip;
class CGPUMesh;
class IDeviceResetListener;
class IGameCamera;
class IRenderOwner;

// The one place where GPU resources live. Effects, textures and meshes are requested by
// file name, counted by use and addressed by their index in the resource table (-1:
// none). Also holds the bitmap fonts, the game's two locks, the frame's copies the
// renderer draws from and the camera's matrices for the frame. It is the context its
// resources load and release through.
class CVideoManager : public IResourceContext {
public:
  CVideoManager();
  ~CVideoManager();
  CVideoManager(const CVideoManager&) = delete;
  CVideoManager& operator=(const CVideoManager&) = delete;

  // The game's own; the program installs it among the game's services, where the rest
  // of the engine finds it.
  static CVideoManager& GetInstance();

  // Handed over at start-up by the game, before anything is loaded.
  void SetDevice(plat::gfx::GfxDevice* device) { device_ = device; }
  plat::gfx::GfxDevice* Device() const override { return device_; }
  void SetLocks(std::shared_ptr<plat::Mutex> renderLock, std::shared_ptr<plat::Mutex> cameraLock);
  plat::Mutex* RenderLock() const override { return renderLock_.get(); }
  plat::Mutex* CameraLock() const { return cameraLock_.get(); }

  // Requests by name (letter case ignored, whatever the kind already there). A name of
  // 100 characters or more is refused with -1 and said once on standard error, as are
  // the mesh and clip names below that do not fit. Every load below gives -1, and makes
  // nothing, when the pool has no room to grow the resource table.
  std::int32_t LoadShader(std::string_view fileName) override;
  std::int32_t LoadTexture(std::string_view fileName) override;
  // A static mesh by exact name, bound to the object's render instance. The first
  // object to load a file outside a level gets a fresh render instance.
  std::int32_t LoadMesh(IRenderOwner& object, std::string_view fileName, bool level);
  // A skinned mesh (base -1) or, with the mesh's index as base, the clip of one action.
  // Returns the mesh's index, or -1 when the file is missing or damaged, or is a clip
  // whose skeleton lacks joints the mesh's vertices are weighted to (nothing is added
  // or replaced then).
  std::int32_t LoadAnimation(IRenderOwner& object, std::string_view path, std::int32_t action,
                             std::int32_t baseMesh);
  // The clip of an action of a skinned mesh; an action never loaded gets an empty
  // entry and null.
  CAnimationClip* GetAnimationClipIndex(std::int32_t meshIndex, std::int32_t action);
  // An object that goes stops being the owner of the meshes it loaded: a mesh whose
  // file turns up (or is read again) later then colours no one's instance.
  void ForgetMeshOwner(const IRenderOwner& object);
  // The texture or effect a static or skinned mesh draws with from now on, given back
  // when it is released; use counts do not change here.
  void SetMeshTexture(std::int32_t meshIndex, std::int32_t textureIndex);
  void SetMeshShader(std::int32_t meshIndex, std::int32_t shaderIndex);
  // Loads a released resource again and adds a use; one that is loaded is left alone.
  void AcquireResource(std::int32_t index);
  // Gives back one use of a resource. Index 0 and indices outside the table are left
  // alone: no user gives back a use of the table's first entry.
  void DropUse(std::int32_t index) override;
  bool Holds(const IVideoResource& resource) const override { return resources_.Holds(resource); }
  plat::gfx::GfxObject* GetResourceObject(std::int32_t index) const;
  // A mesh made in memory rather than read from a file (the visual effects' quads),
  // appended to the table as it stands; its index, or -1 (the mesh gone) when the pool
  // has no room to grow the table. One that is not file-backed keeps its buffers
  // through the table's loads and releases.
  std::int32_t AppendMesh(std::unique_ptr<CGPUMesh> mesh);
  // A generated sphere mesh for debugging, bound to the object's render instance.
  void CreateDebugSphere(IRenderOwner& object, float radius);
  // Once per frame: loads every resource with uses that is not loaded.
  void LoadPendingResources();
  // Around a device reset: the listeners give up their device objects and effects and
  // textures (default pool) are released before; after it the blend and depth states
  // are set again, the listeners make their objects anew and effects and textures are
  // loaded again. Meshes live in the managed pool and stay.
  void OnLostDevice();
  void OnResetDevice();
  // Listeners are told in the order they were added; one added twice is told once.
  void AddDeviceResetListener(IDeviceResetListener* listener);
  void RemoveDeviceResetListener(IDeviceResetListener* listener);
  // At shutdown, before the device goes: Release on every resource in table order.
  void ReleaseAllResources();
  // Once per frame, under "cameraLock": the matrices, eye and planes of the game's camera
  // (the installed one); without a camera the last copy stays.
  void CopyCameraMatrices();
  // Once per frame, from the matrices of the last copy (the frame takes its keys before
  // it copies the camera, so they come from the previous frame's matrices).
  void ComputeDepthKeys() { frameLists_.ComputeDepthKeys(view_, projection_); }
  void SortStaticTranslucent() { frameLists_.SortStaticTranslucent(); }
  void SortAnimatedOpaque() { frameLists_.SortAnimatedOpaque(); }
  void SortAnimatedTranslucent() { frameLists_.SortAnimatedTranslucent(); }

  // Managed-pool buffers; a failure shows a "D3D Error" box and returns false.
  bool CreateVertexBuffer(std::uint32_t length, plat::gfx::GfxVertexBuffer** buffer) override;
  bool CreateIndexBuffer(std::uint32_t length, plat::gfx::GfxIndexBuffer** buffer) override;

  // -1 when the file cannot be read or is not a font.
  std::int32_t LoadFont(std::string_view fontFile, std::string_view textureFile);

  std::int32_t ResourceCount() const { return resources_.Count(); }
  // Null outside the table.
  IVideoResource* GetResource(std::int32_t index) const { return resources_.Get(index); }
  std::int32_t FontCount() const { return fonts_.Count(); }
  // Null outside the table.
  CFontRecord* GetFont(std::int32_t index) const { return fonts_.Get(index); }
  std::uint32_t BufferBytes() const { return bufferBytes_; }
  const CMatrix& Projection() const { return projection_; }
  const CMatrix& View() const { return view_; }
  const CVector3& Eye() const { return eye_; }
  float NearPlane() const { return nearPlane_; }
  float FarPlane() const { return farPlane_; }
  float FieldOfView() const { return fieldOfView_; }
  float Aspect() const { return aspect_; }

  // The renderer's per-frame copies; the game fills them at the start of each frame.
  CFrameLists& FrameLists() { return frameLists_; }
  const CFrameLists& FrameLists() const { return frameLists_; }

private:
  std::int32_t RequestByName(std::string_view fileName, VideoResourceKind kind);

  plat::gfx::GfxDevice* device_ = nullptr;
  std::shared_ptr<plat::Mutex> renderLock_;
  std::shared_ptr<plat::Mutex> cameraLock_;
  CResourceTable resources_;
  CFontTable fonts_;
  CFrameLists frameLists_;
  std::uint32_t bufferBytes_ = 0;
  CMatrix projection_;
  CMatrix view_;
  CVector3 eye_;
  float nearPlane_ = 0.0f;
  float farPlane_ = 0.0f;
  float fieldOfView_ = 0.0f;
  float aspect_ = 0.0f;
  std::vector<IDeviceResetListener*> resetListeners_;
};

// The clip of an action of a skinned mesh in the game's video manager.
CAnimationClip* GetAnimationClipIndex(std::int32_t meshIndex, std::int32_t action);
