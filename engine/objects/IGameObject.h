#pragma once

#include "engine/base/CPoolDeleter.h"
#include "engine/math/CVector3.h"
#include "engine/objects/GameObjectType.h"
#include "engine/render/CRenderInstance.h"
#include "engine/render/IRenderOwner.h"
#include "engine/sound/ISoundEngineApi.h"

#include <cstdint>

// The base of every world object: an ID from one global counter, its kind, position and
// sound game object, the per-frame update and render, destruction through the base, and
// the render instance through which the renderer draws it.
class IGameObject : public IRenderOwner {
public:
  // Takes the next ID (objects embedded in others take theirs too), which is also the
  // sound game-object ID until the object registers a sound object of its own. Kind
  // None, at the origin, no render instance.
  IGameObject() : id_(s_nextId++), soundId_(id_) {}
  // Gives back the object's use of its mesh (to the installed video manager) and the
  // instance's lock.
  virtual ~IGameObject();
  IGameObject(const IGameObject&) = delete;
  IGameObject& operator=(const IGameObject&) = delete;

  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;

  std::uint32_t GetID() const { return id_; }
  GameObjectType GetType() const { return type_; }
  // Where the object is drawn: the translation row of its render instance's world
  // matrix. An object without an instance has only its position field (the origin
  // unless set).
  CVector3 GetPosition() const;
  // Moves the object there: the translation row of its render instance's world matrix
  // (which GetPosition reads and the renderer draws at), or, without an instance, its
  // position field.
  void SetPosition(const CVector3& position);

  // The ID the sound engine knows the object by: its own ID, or the one the sound
  // manager handed out when the object registered a sound object.
  std::uint32_t GetSoundID() const { return soundId_; }
  void SetSoundID(std::uint32_t id) { soundId_ = id; }
  // What UpdateSoundPosition last sent.
  const ISoundEngineApi::Position& GetSoundPosition() const { return soundPosition_; }
  // Places the object's sound where its render instance stands: at floor height, facing
  // along the instance's third row turned about the height axis. The position goes to
  // the installed sound engine; an object without a render instance has no place to
  // sound from and sends nothing.
  void UpdateSoundPosition();

  // Null until the object (or the mesh loader) gives it one. The object owns its
  // instance; the registry's maps and the render lists only point at it or copy it.
  CRenderInstance* GetRenderInstance() override { return renderInstance_.get(); }
  void ReplaceRenderInstance(PoolPtr<CRenderInstance> fresh) override;

  // Draws the object as a small generated sphere of `radius` (a debugging aid): the
  // installed video manager makes the mesh and binds the render instance to it.
  void CreateDebugSphere(float radius);

protected:
  void SetType(GameObjectType type) { type_ = type; }

private:
  static inline std::uint32_t s_nextId = 0;
  const std::uint32_t id_;
  GameObjectType type_ = GameObjectType::None;
  CVector3 position_{0.0f, 0.0f, 0.0f};
  PoolPtr<CRenderInstance> renderInstance_;
  std::uint32_t soundId_;
  ISoundEngineApi::Position soundPosition_;
};
