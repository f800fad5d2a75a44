/*
 * Keeps GPU resources in one table and hands out their indices, with -1 for a request that could
 * not be met. The load functions first look for an entry that already serves the request, and
 * otherwise reserve a slot, build the resource and append it, holding the render lock throughout.
 * Entries are then loaded, released and loaded again in place, so an index stays valid across a
 * device reset. On loss and reset the registered listeners are told before effects and textures
 * are handled. Camera values are copied under a lock of their own.
 */
#include "engine/render/CVideoManager.h"

#include "engine/render/FrameRenderStates.h"

#include "engine/base/FileNotice.h"
#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/render/CAnimationClip.h"
#include "engine/render/CGPUAnimatedMesh.h"
#include "engine/render/CGPUMesh.h"
#include "engine/render/CGPUShader.h"
#include "engine/render/CGPUTexture.h"
#include "engine/render/IDeviceResetListener.h"
#include "engine/render/IGameCamera.h"
#include "engine/render/IRenderOwner.h"
#include "engine/render/SkinnedMeshFile.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxIndexBuffer.h"
#include "platform/gfx/GfxMesh.h"
#include "platform/gfx/GfxVertexBuffer.h"
#include "platform/gfx/MeshShapes.h"
#include "platform/system/ByteReader.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"
#include "platform/system/StringUtil.h"

#include <algorithm>
#include <span>
#include <string>

namespace {

constexpr const char* kDebugSphereShader = "../resources/shaders/StaticObjectDiffuse.fx";
// The longest missing-file message, as the game formats it.
constexpr std::size_t kMaxMissingFileText = 260;

// Full ambient and zero diffuse are the starting colours of a newly bound mesh. Null is accepted
// because an object may have no render instance.
void BindColors(CRenderInstance* instance) {
  if (instance != nullptr) {
    instance->ambient = {1, 1, 1, 1};
    instance->diffuse = {0, 0, 0, 0};
  }
}

// A skinned file of another version is passed over without a word; only a file that
// claims the version it cannot keep is reported as damaged.
bool HasOtherVersion(std::span<const std::uint8_t> bytes) {
  // Only the leading 32-bit number is read. A file too short to hold it gives false here, and so
  // is reported as damaged instead of being passed over.
  plat::ByteReader reader(bytes);
  std::uint32_t version = 0;
  return reader.U32(version) && version != kSkinnedMeshVersion;
}

// A name the table cannot keep is refused; as with a file that cannot be read, the
// name is said once with what the game goes on without, since a mesh or script that
// names a long path otherwise loses its picture or its object without a word.
void NoteLongName(std::string_view name, std::size_t limit, std::string_view goesOn) {
  // The limit is exclusive: callers refuse a name of limit characters or more, so the longest one
  // allowed is limit - 1, the number the message gives.
  NoteUnusableFile(name, "the name is " + std::to_string(name.size()) + " characters long, more than the " +
                             std::to_string(limit - 1) + " a resource name may have; " + std::string(goesOn));
}

void ShowMissingFile(std::string_view path) {
  std::string text = "File: \"" + std::string(path) + "\" not found";
  if (text.size() >= kMaxMissingFileText) {
    // The text is cut to 259 characters, one below the limit. A long path therefore loses its end
    // along with the closing words.
    text.resize(kMaxMissingFileText - 1);
  }
  plat::ShowMessageBox("Error: Missing File", text, plat::kMessageBoxOk);
}

} // namespace

CVideoManager::CVideoManager() = default;
CVideoManager::~CVideoManager() = default;

// The instance is built on the first call, and C++ guarantees that this happens once even if
// threads race for it.
CVideoManager& CVideoManager::GetInstance() {
  static CVideoManager instance;
  return instance;
}

void CVideoManager::SetLocks(std::shared_ptr<plat::Mutex> renderLock,
                             std::shared_ptr<plat::Mutex> cameraLock) {
  // The manager shares ownership of both mutexes, but its guards take raw pointers to them. Set
  // them before other threads use the manager, and not while a guard is held.
  renderLock_ = std::move(renderLock);
  cameraLock_ = std::move(cameraLock);
}

std::int32_t CVideoManager::RequestByName(std::string_view fileName, VideoResourceKind kind) {
  const CLockGuard hold(renderLock_.get());
  if (fileName.size() >= IVideoResource::kMaxFileName) {
    NoteLongName(fileName, IVideoResource::kMaxFileName,
                 kind == VideoResourceKind::Effect ? "what it draws is left out"
                                                   : "drawn without this picture");
    return -1;
  }
  // A hit only adds a use. Load is not called again, so an entry whose load failed is handed out
  // as it is.
  if (const std::int32_t found = resources_.FindIgnoringCase(fileName); found != -1) {
    resources_.Get(found)->useCount += 1;
    return found;
  }
  if (!resources_.ReserveOne()) {
    return -1;
  }
  std::unique_ptr<IVideoResource> resource;
  if (kind == VideoResourceKind::Effect) {
    resource = std::make_unique<CGPUShader>(*this);
  } else {
    resource = std::make_unique<CGPUTexture>(*this);
  }
  resource->SetFileName(fileName);
  // The raw pointer outlives the move: the table owns the object through a unique_ptr, so its
  // address stays the same even if the table grows during Load.
  IVideoResource* loading = resource.get();
  const std::int32_t index = resources_.Append(std::move(resource));
  // The result of loading does not affect the return value. A resource that fails to load still
  // keeps its entry and index, and later requests for the name find it.
  loading->Load();
  return index;
}

std::int32_t CVideoManager::LoadShader(std::string_view fileName) {
  return RequestByName(fileName, VideoResourceKind::Effect);
}

std::int32_t CVideoManager::LoadTexture(std::string_view fileName) {
  return RequestByName(fileName, VideoResourceKind::Texture);
}

std::int32_t CVideoManager::LoadMesh(IRenderOwner& object, std::string_view fileName, bool level) {
  const CLockGuard hold(renderLock_.get());
  if (fileName.size() >= IVideoResource::kMaxFileName) {
    NoteLongName(fileName, IVideoResource::kMaxFileName, "what it shows is left out");
    return -1;
  }
  // Unlike RequestByName, this search considers meshes only and compares names with regard to
  // case.
  for (std::int32_t i = 0; i < ResourceCount(); ++i) {
    IVideoResource* found = resources_.Get(i);
    if (found->Kind() != VideoResourceKind::Mesh || fileName != found->FileName()) {
      continue;
    }
    auto* mesh = static_cast<CGPUMesh*>(found);
    if (!mesh->loaded) {
      // The object now asking becomes the owner before Load runs, since the earlier owner may have
      // been cleared by ForgetMeshOwner.
      mesh->owner = &object;
      mesh->Load();
    }
    if (CRenderInstance* instance = object.GetRenderInstance()) {
      instance->translucent = false;
      instance->meshIndex = i;
      BindColors(instance);
    }
    mesh->useCount += 1;
    return i;
  }

  if (!resources_.ReserveOne()) {
    return -1;
  }
  auto mesh = std::make_unique<CGPUMesh>(*this);
  mesh->SetFileName(fileName);
  mesh->level = level;
  mesh->owner = &object;
  // The instance is replaced before GetRenderInstance is called below, so the mesh index lands in
  // the fresh one. A level mesh leaves the object's instance in place.
  if (!level) {
    // Without pool room for the fresh instance the object keeps the one it has.
    if (PoolPtr<CRenderInstance> fresh = MakePooled<CRenderInstance>()) {
      fresh->CreateLock();
      object.ReplaceRenderInstance(std::move(fresh));
    }
  }
  CGPUMesh* loading = mesh.get();
  const std::int32_t index = resources_.Append(std::move(mesh));
  if (CRenderInstance* instance = object.GetRenderInstance()) {
    // Set before Load, so the instance already names its mesh while the load runs, and keeps that
    // index if the load fails.
    instance->meshIndex = index;
  }
  loading->Load();
  return index;
}

// Ends in one of three ways: a path already in the table returns that entry, a valid baseMesh
// receives the clip under the given action and is returned itself, and a baseMesh of -1 makes a
// new animated mesh. With baseMesh 5, for example, success returns 5 and the table does not grow.
std::int32_t CVideoManager::LoadAnimation(IRenderOwner& object, std::string_view path, std::int32_t action,
                                          std::int32_t baseMesh) {
  const CLockGuard hold(renderLock_.get());
  CRenderInstance* instance = object.GetRenderInstance();

  // This comes before baseMesh is looked at, so for a path that has its own entry neither baseMesh
  // nor action plays a part.
  if (const std::int32_t found = resources_.FindIgnoringCase(path); found != -1) {
    resources_.Get(found)->useCount += 1;
    BindColors(instance);
    if (instance != nullptr) {
      instance->translucent = false;
    }
    return found;
  }

  CGPUAnimatedMesh* base = nullptr;
  if (baseMesh != -1) {
    IVideoResource* resource = GetResource(baseMesh);
    if (resource == nullptr || resource->Kind() != VideoResourceKind::AnimatedMesh) {
      return -1;
    }
    base = static_cast<CGPUAnimatedMesh*>(resource);
    // The action already holds this very clip, so the file is not read again and no use is added.
    const auto held = base->Actions().find(action);
    if (held != base->Actions().end() && held->second != nullptr &&
        plat::EqualsIgnoreCase(held->second->name, path)) {
      return baseMesh;
    }
  }
  // With a base mesh the path is kept only as the clip's name; without one it also becomes the new
  // entry's file name, so a different limit applies.
  const std::size_t limit = base != nullptr ? CAnimationClip::kMaxName : IVideoResource::kMaxFileName;
  if (path.size() >= limit) {
    NoteLongName(path, limit,
                 base != nullptr ? "the action keeps the clip it had" : "the object is not drawn");
    return -1;
  }

  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    ShowMissingFile(path);
    return -1;
  }
  SkinnedMeshData data;
  std::string error;
  bool read = ReadSkinnedMesh(*bytes, data, error);
  if (!read && HasOtherVersion(*bytes)) {
    return -1;
  }
  // The mesh takes its pose from each action's skeleton: a joint its vertices are
  // weighted to that the clip lacks keeps no pose of its own, and that part of the
  // model is drawn at its origin or frozen in the last clip's pose.
  if (read && base != nullptr && data.joints.size() < base->boundJoints) {
    // A mesh weighted to 30 joints refuses a clip with 28 but takes one with 30 or more. Clearing
    // the flag sends the refusal through the same message as a damaged file.
    read = false;
    error = "its skeleton has " + std::to_string(data.joints.size()) + " joints, fewer than the " +
            std::to_string(base->boundJoints) + " the mesh is weighted to";
  }
  if (!read) {
    plat::ShowMessageBox("Error", "Mesh file \"" + std::string(path) + "\" is damaged: " + error,
                         plat::kMessageBoxOk);
    return -1;
  }

  // Only a new mesh needs a slot. It is secured before the object is given the clip's raw pointer,
  // because giving up later would destroy the clip and leave the object pointing at it.
  if (base == nullptr && !resources_.ReserveOne()) {
    return -1;
  }
  auto clip = std::make_unique<CAnimationClip>();
  clip->name = std::string(path);
  clip->Build(data);
  // Ownership moves into a mesh below; this pointer is kept to bind the clip and to set its mesh
  // index afterwards.
  CAnimationClip* const built = clip.get();
  object.BindAnimationClip(built);

  if (base != nullptr) {
    BindColors(instance);
    base->SetClip(action, std::move(clip));
    // The clip takes the index of the mesh the object is drawn with; baseMesh stands in only when
    // the object has no render instance.
    built->meshIndex = instance != nullptr ? instance->meshIndex : baseMesh;
    return baseMesh;
  }

  auto mesh = std::make_unique<CGPUAnimatedMesh>(*this);
  mesh->SetFileName(path);
  mesh->SetClip(action, std::move(clip));
  mesh->Build(data);
  BindColors(instance);
  // The mesh is appended already built, with its clip in place, so no separate Load call follows
  // as it does in LoadMesh.
  const std::int32_t index = resources_.Append(std::move(mesh));
  if (instance != nullptr) {
    instance->translucent = false;
    instance->meshIndex = index;
  }
  built->meshIndex = index;
  return index;
}

// The kind must be checked before the cast, as the table mixes resource types. An index that names
// no animated mesh gives null.
CAnimationClip* CVideoManager::GetAnimationClipIndex(std::int32_t meshIndex, std::int32_t action) {
  IVideoResource* resource = GetResource(meshIndex);
  if (resource == nullptr || resource->Kind() != VideoResourceKind::AnimatedMesh) {
    return nullptr;
  }
  return static_cast<CGPUAnimatedMesh*>(resource)->FindOrAddClip(action);
}

CAnimationClip* GetAnimationClipIndex(std::int32_t meshIndex, std::int32_t action) {
  return GameServices::Video().GetAnimationClipIndex(meshIndex, action);
}

// A mesh holds its owner as a raw pointer. Clearing it here keeps a later Load from reaching an
// object that is gone; LoadMesh sets a new owner when it has to load the mesh again.
void CVideoManager::ForgetMeshOwner(const IRenderOwner& object) {
  for (std::int32_t i = 0; i < ResourceCount(); ++i) {
    if (IVideoResource* resource = resources_.Get(i); resource->Kind() == VideoResourceKind::Mesh) {
      auto& mesh = static_cast<CGPUMesh&>(*resource);
      if (mesh.owner == &object) {
        mesh.owner = nullptr;
      }
    }
  }
}

namespace {

// The texture and effect slots of a static or skinned mesh; null for any other resource.
std::int32_t* MeshSlot(IVideoResource* resource, bool texture) {
  // The two mesh classes are reached through separate casts, so the kind decides which one is
  // valid. Returning a pointer to the slot lets both setters share this choice.
  if (resource == nullptr) {
    return nullptr;
  }
  if (resource->Kind() == VideoResourceKind::Mesh) {
    auto* mesh = static_cast<CGPUMesh*>(resource);
    return texture ? &mesh->textureIndex : &mesh->shaderIndex;
  }
  if (resource->Kind() == VideoResourceKind::AnimatedMesh) {
    // The retiree's straw wears a texture its file does not name.
    auto* mesh = static_cast<CGPUAnimatedMesh*>(resource);
    return texture ? &mesh->textureIndex : &mesh->shaderIndex;
  }
  return nullptr;
}

} // namespace

// Only the stored index changes: the use counts of the old and the new texture stay as they are,
// and the new index is not checked.
void CVideoManager::SetMeshTexture(std::int32_t meshIndex, std::int32_t textureIndex) {
  const CLockGuard hold(renderLock_.get());
  if (std::int32_t* slot = MeshSlot(GetResource(meshIndex), true)) {
    *slot = textureIndex;
  }
}

void CVideoManager::SetMeshShader(std::int32_t meshIndex, std::int32_t shaderIndex) {
  const CLockGuard hold(renderLock_.get());
  if (std::int32_t* slot = MeshSlot(GetResource(meshIndex), false)) {
    *slot = shaderIndex;
  }
}

void CVideoManager::AcquireResource(std::int32_t index) {
  IVideoResource* resource = GetResource(index);
  // Asked for every frame: one whose load left it without an object (a missing file, a
  // device that refused it) counts as loaded, and reading it again each time would add a
  // use a frame that no one gives back.
  if (resource != nullptr && !resource->loaded) {
    // A use is added only together with a load. Once the load has marked the resource, asking for
    // it in 100 further frames adds nothing.
    resource->Load();
    resource->useCount += 1;
  }
}

void CVideoManager::DropUse(std::int32_t index) {
  resources_.DropUse(index);
}

plat::gfx::GfxObject* CVideoManager::GetResourceObject(std::int32_t index) const {
  const IVideoResource* resource = GetResource(index);
  return resource != nullptr ? resource->Object() : nullptr;
}

// Takes a finished mesh as it is: no search by name, no load and no added use.
std::int32_t CVideoManager::AppendMesh(std::unique_ptr<CGPUMesh> mesh) {
  const CLockGuard hold(renderLock_.get());
  return resources_.Append(std::move(mesh));
}

// Each call appends another entry under the same name without looking for an earlier one. Without
// a device the mesh is still added, but with a null sphere.
void CVideoManager::CreateDebugSphere(IRenderOwner& object, float radius) {
  auto mesh = std::make_unique<CGPUMesh>(*this);
  mesh->SetFileName("debugSphere");
  plat::gfx::GfxMesh* sphere = nullptr;
  if (device_ != nullptr) {
    plat::gfx::CreateSphere(device_, radius, 4, 4, &sphere);
  }
  mesh->SetGenerated(sphere);
  mesh->textureIndex = -1;
  mesh->shaderIndex = LoadShader(kDebugSphereShader);
  // If the table has no room the mesh is destroyed and the object's instance stays untouched.
  const std::int32_t index = resources_.Append(std::move(mesh));
  if (index == -1) {
    return;
  }
  if (CRenderInstance* instance = object.GetRenderInstance()) {
    instance->meshIndex = index;
    BindColors(instance);
    instance->translucent = false;
    instance->outlineGroup = 0;
    instance->visible = true;
  }
}

// The count is read again on every turn, and an index is used because growth would invalidate
// iterators. If entry 9 of 10 appends two more, the loop goes on to entry 11.
void CVideoManager::LoadPendingResources() {
  // Loading a mesh may append its texture and effect; they are reached in this pass.
  for (std::int32_t i = 0; i < ResourceCount(); ++i) {
    IVideoResource* resource = resources_.Get(i);
    // An entry without users stays unloaded until someone counts a use of it.
    if (resource->useCount > 0 && !resource->loaded) {
      resource->Load();
    }
  }
}

void CVideoManager::AddDeviceResetListener(IDeviceResetListener* listener) {
  // A listener is kept once, so that registering it twice does not make it release and rebuild
  // twice.
  if (listener != nullptr &&
      std::find(resetListeners_.begin(), resetListeners_.end(), listener) == resetListeners_.end()) {
    resetListeners_.push_back(listener);
  }
}

// The list holds raw pointers, so a listener must be removed before it is destroyed. Neither
// adding nor removing may happen inside a listener's callback, since both device passes iterate
// over this vector.
void CVideoManager::RemoveDeviceResetListener(IDeviceResetListener* listener) {
  std::erase(resetListeners_, listener);
}

void CVideoManager::OnLostDevice() {
  for (IDeviceResetListener* listener : resetListeners_) {
    listener->OnLostDevice();
  }
  for (std::int32_t i = 0; i < ResourceCount(); ++i) {
    IVideoResource* resource = resources_.Get(i);
    // The kinds released here must match those loaded in OnResetDevice: one released here but not
    // loaded there would stay empty after the reset.
    if (resource->Kind() == VideoResourceKind::Effect || resource->Kind() == VideoResourceKind::Texture) {
      resource->Release();
    }
  }
}

void CVideoManager::OnResetDevice() {
  if (device_ != nullptr) {
    // A device reset returns render states to their defaults, so the frame's states are set again
    // before anything is rebuilt.
    SetFrameRenderStates(*device_);
  }
  for (IDeviceResetListener* listener : resetListeners_) {
    // Effects and textures are loaded only after this loop, so a listener may create buffers here
    // but must not count on those resources yet.
    listener->OnResetDevice();
  }
  for (std::int32_t i = 0; i < ResourceCount(); ++i) {
    IVideoResource* resource = resources_.Get(i);
    if (resource->Kind() == VideoResourceKind::Effect || resource->Kind() == VideoResourceKind::Texture) {
      // Loads regardless of use count or loaded flag, unlike LoadPendingResources.
      resource->Load();
    }
  }
}

// The entries themselves remain, so indices held elsewhere still resolve, though to resources that
// have been released.
void CVideoManager::ReleaseAllResources() {
  for (std::int32_t i = 0; i < ResourceCount(); ++i) {
    resources_.Get(i)->Release();
  }
}

void CVideoManager::CopyCameraMatrices() {
  const IGameCamera* const game = GameServices::Installed().camera;
  // Without an installed camera the values of the last copy stay in force.
  if (game == nullptr) {
    return;
  }
  const IGameCamera& camera = *game;
  // One lock spans all the reads, so view, projection and eye come from the same camera state,
  // provided the camera is updated under this mutex too.
  const CLockGuard hold(cameraLock_.get());
  projection_ = camera.Projection();
  view_ = camera.View();
  eye_ = camera.Eye();
  nearPlane_ = camera.NearPlane();
  farPlane_ = camera.FarPlane();
  fieldOfView_ = camera.FieldOfView();
  aspect_ = camera.Aspect();
}

// A missing device is treated as an invalid call, so it takes the same path as a refusal by the
// device: a message box and false.
bool CVideoManager::CreateVertexBuffer(std::uint32_t length, plat::gfx::GfxVertexBuffer** buffer) {
  const plat::gfx::GfxResult result =
      device_ != nullptr
          ? device_->CreateVertexBuffer(length, plat::gfx::kUsageWriteOnly, plat::gfx::Pool::Managed, buffer)
          : plat::gfx::GfxResult::InvalidCall;
  if (plat::gfx::Failed(result)) {
    plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(result), plat::kMessageBoxOk);
    return false;
  }
  // Counted only on success. A glyph quad of CTextRenderer, for instance, adds 4 * 20 = 80 bytes
  // here and 6 * 2 = 12 for its indices.
  bufferBytes_ += length;
  return true;
}

// The length is in bytes, not indices: the format is 16 bits wide, so six indices need 12.
bool CVideoManager::CreateIndexBuffer(std::uint32_t length, plat::gfx::GfxIndexBuffer** buffer) {
  const plat::gfx::GfxResult result =
      device_ != nullptr
          ? device_->CreateIndexBuffer(length, plat::gfx::kUsageWriteOnly, plat::gfx::Format::Index16,
                                       plat::gfx::Pool::Managed, buffer)
          : plat::gfx::GfxResult::InvalidCall;
  if (plat::gfx::Failed(result)) {
    plat::ShowMessageBox("D3D Error", plat::gfx::GfxResultText(result), plat::kMessageBoxOk);
    return false;
  }
  bufferBytes_ += length;
  return true;
}

std::int32_t CVideoManager::LoadFont(std::string_view fontFile, std::string_view textureFile) {
  // Held until the font table has finished with both files.
  const CLockGuard hold(renderLock_.get());
  return fonts_.Load(*this, fontFile, textureFile);
}
