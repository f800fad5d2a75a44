#include "engine/core/CObjectRegistry.h"

#include "engine/base/CMemoryPool.h"
#include "engine/base/GameLocks.h"
#include "engine/objects/IGameObject.h"
#include "engine/objects/WorldChanges.h"

#include <algorithm>

CObjectRegistry* CObjectRegistry::GetInstance() {
  static CObjectRegistry registry;
  return &registry;
}

// Another registry may come to stand where one stood: a cache of a list must not hold
// across either.
CObjectRegistry::CObjectRegistry() {
  NoteWorldChange();
}

CObjectRegistry::~CObjectRegistry() {
  NoteWorldChange();
}

void CObjectRegistry::AddObject(IGameObject* object) {
  if (object != nullptr) {
    objects_.push_back(object);
    NoteWorldChange();
  }
}

void CObjectRegistry::UpdateObjects(float frameTime) {
  if (inPass_) {
    return; // an object's update asked for a pass inside the running one
  }
  inPass_ = true;
  for (passIndex_ = 0; passIndex_ < static_cast<std::ptrdiff_t>(objects_.size()); ++passIndex_) {
    objects_[static_cast<std::size_t>(passIndex_)]->Update(frameTime);
  }
  inPass_ = false;
}

void CObjectRegistry::Release(IGameObject* object) {
  object->~IGameObject();
  CMemoryPool::GetInstance()->Free(object);
}

void CObjectRegistry::DestroyObject(IGameObject* object) {
  const auto it = std::find(objects_.begin(), objects_.end(), object);
  if (it == objects_.end()) {
    return;
  }
  const std::ptrdiff_t index = it - objects_.begin();
  objects_.erase(it);
  NoteWorldChange();
  if (inPass_ && index <= passIndex_) {
    --passIndex_; // the next object moved into the place the pass has done
  }
  Release(object);
}

void CObjectRegistry::DestroyAllObjects() {
  // One at a time from the front, so a destructor that destroys another owned object
  // finds the list as it stands.
  while (!objects_.empty()) {
    IGameObject* const object = objects_.front();
    objects_.erase(objects_.begin());
    NoteWorldChange();
    // Only a pass that has reached the front moves back; once it stands before the
    // first place it stays there, so it resumes at whatever the list then holds.
    if (inPass_ && passIndex_ >= 0) {
      --passIndex_;
    }
    Release(object);
  }
}

namespace {

template <class Map, class V> void Put(Map& map, std::uint32_t id, V value) {
  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  map[id] = value;
}

template <class Map> void Remove(Map& map, std::uint32_t id) {
  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  map.erase(id);
}

template <class Map> void Clear(Map& map) {
  CLockGuard guard(CGameLocks::GetInstance()->RenderLock());
  map.clear();
}

} // namespace

void CObjectRegistry::AddRenderInstance(const IGameObject* object, CRenderInstance* instance) {
  Put(staticInstances_, object->GetID(), instance);
}

void CObjectRegistry::RemoveRenderInstance(const IGameObject* object) {
  Remove(staticInstances_, object->GetID());
}

void CObjectRegistry::ClearRenderInstances() {
  Clear(staticInstances_);
}

void CObjectRegistry::AddAnimatedInstance(const IGameObject* object, CAnimatedRenderInstance* instance) {
  Put(animatedInstances_, object->GetID(), instance);
}

void CObjectRegistry::RemoveAnimatedInstance(const IGameObject* object) {
  Remove(animatedInstances_, object->GetID());
}

void CObjectRegistry::ClearAnimatedInstances() {
  Clear(animatedInstances_);
}

void CObjectRegistry::RemoveSprite(std::uint32_t menuObjectId) {
  Remove(sprites_, menuObjectId);
}

void CObjectRegistry::RemoveText(std::uint32_t textObjectId) {
  Remove(texts_, textObjectId);
}
