#pragma once

#include "engine/objects/IGameObject.h"

#include <cstdint>

class IEffect;

// The red dot at one turning point of the laser's beam. Its own render instance only
// carries the dot's place and visibility (it is not drawn); the dot itself is a
// billboard effect the registry owns.
class CTargetPoint final : public IGameObject {
public:
  static constexpr std::int32_t kDotTemplate = 11;

  // Hidden at the identity, red; the dot made from its template at the same place.
  CTargetPoint();

  // The dot takes the point's place and visibility (when the registry still holds it).
  void Update(float frameTime) override;
  void Render() override {}

  CMatrix& World();
  bool Visible() const;
  void SetVisible(bool visible);
  // Null once the registry has let the dot go.
  IEffect* Dot() const;

private:
  CMatrix fallbackWorld_;
  bool fallbackVisible_ = false;
  IEffect* dot_ = nullptr;
  std::uint32_t dotId_ = 0;
};
