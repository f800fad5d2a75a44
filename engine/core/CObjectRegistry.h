#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/render/RenderMaps.h"

#include <cstddef>
#include <cstdint>

class IGameObject;

// The live game objects of the world, which it owns and updates once per frame, and
// the four ID-keyed maps the renderer draws from: static and animated render
// instances, sprites and texts. Every change to a map holds "renderLock"; the map
// entries belong to the objects that registered them.
class CObjectRegistry {
public:
  static constexpr std::size_t kReserveCount = 100;

  using InstanceMap = RenderInstanceMap;
  using AnimatedMap = AnimatedInstanceMap;
  using SpriteMap = SpriteRecordMap;
  using TextMap = TextRecordMap;

  CObjectRegistry();
  ~CObjectRegistry();
  CObjectRegistry(const CObjectRegistry&) = delete;
  CObjectRegistry& operator=(const CObjectRegistry&) = delete;

  // The game's own; the program installs it among the game's services, where the rest
  // of the engine finds it.
  static CObjectRegistry* GetInstance();

  void Reserve(std::size_t count) { objects_.reserve(count); }

  // Takes ownership of a pool-placed object (constructed in CMemoryPool memory).
  void AddObject(IGameObject* object);
  // Updates every owned object once; objects added during the pass are updated in it,
  // and removing an object during the pass skips nobody.
  void UpdateObjects(float frameTime);
  // Runs the destructor and returns the memory to the pool; nothing when not owned.
  void DestroyObject(IGameObject* object);
  void DestroyAllObjects();

  void AddRenderInstance(const IGameObject* object, CRenderInstance* instance);
  void RemoveRenderInstance(const IGameObject* object);
  void ClearRenderInstances();
  void AddAnimatedInstance(const IGameObject* object, CAnimatedRenderInstance* instance);
  void RemoveAnimatedInstance(const IGameObject* object);
  void ClearAnimatedInstances();
  // Sprites and texts are added by their owners under "renderLock" through the maps.
  void RemoveSprite(std::uint32_t menuObjectId);
  void RemoveText(std::uint32_t textObjectId);

  const PoolVector<IGameObject*>& Objects() const { return objects_; }
  InstanceMap& StaticInstances() { return staticInstances_; }
  AnimatedMap& AnimatedInstances() { return animatedInstances_; }
  SpriteMap& Sprites() { return sprites_; }
  TextMap& Texts() { return texts_; }

private:
  static void Release(IGameObject* object);

  PoolVector<IGameObject*> objects_;
  InstanceMap staticInstances_;
  AnimatedMap animatedInstances_;
  SpriteMap sprites_;
  TextMap texts_;
  // The position of the update pass, so that a removal in front of it or at it moves it
  // back with the objects.
  bool inPass_ = false;
  std::ptrdiff_t passIndex_ = 0;
};
