#pragma once

#include <cstdint>

// The base of every world object: what the object registry needs of it so far (an ID
// from one global counter, the per-frame update and render, destruction through the
// base). The type code, position, render instance and sound data join it with the
// game-object classes.
class IGameObject {
public:
  IGameObject() : id_(s_nextId++) {}
  virtual ~IGameObject() = default;
  IGameObject(const IGameObject&) = delete;
  IGameObject& operator=(const IGameObject&) = delete;

  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;

  std::uint32_t GetID() const { return id_; }

private:
  static inline std::uint32_t s_nextId = 0;
  const std::uint32_t id_;
};
