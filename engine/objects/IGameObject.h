#pragma once

#include "engine/base/CPoolDeleter.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/IRenderOwner.h"

#include <cstdint>

// The base of every world object: an ID from one global counter, the per-frame update
// and render, destruction through the base, and the render instance through which the
// renderer draws it. The type code, position and sound data join it with the
// game-object classes.
class IGameObject : public IRenderOwner {
public:
  IGameObject() : id_(s_nextId++) {}
  // Gives back the object's use of its mesh (to the installed video manager) and the
  // instance's lock.
  virtual ~IGameObject();
  IGameObject(const IGameObject&) = delete;
  IGameObject& operator=(const IGameObject&) = delete;

  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;

  std::uint32_t GetID() const { return id_; }

  // Null until the object (or the mesh loader) gives it one. The object owns its
  // instance; the registry's maps and the render lists only point at it or copy it.
  CRenderInstance* GetRenderInstance() override { return renderInstance_.get(); }
  void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) override;

  // Draws the object as a small generated sphere of `radius` (a debugging aid): the
  // installed video manager makes the mesh and binds the render instance to it.
  void CreateDebugSphere(float radius);

private:
  static inline std::uint32_t s_nextId = 0;
  const std::uint32_t id_;
  PoolPtr<CRenderInstance> renderInstance_;
};
