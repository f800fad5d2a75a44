#pragma once

#include "engine/math/CMatrix.h"
#include "engine/objects/CAnimationController.h"
#include "engine/objects/IAnimatedObject.h"

class CAnimatedRenderInstance;

// The Wheeler's straw: a small skinned object with its own clip, placed every frame at
// the matrix its Wheeler works out from its pose. It plays while the Wheeler starts to
// eat and then holds still.
class CStraw final : public IAnimatedObject {
public:
  static constexpr const char* kMesh = "../resources/meshes/straw.meb";
  static constexpr const char* kTexture = "../resources/textures/straw.png";

  // Its instance, mesh (and texture) and clip 0; the mesh's first load gives it a fresh
  // instance, which is the one it keeps.
  CStraw();
  ~CStraw() override = default;

  void Update(float /*frameTime*/) override {}
  void Render() override {}

  // Clip 0 from its start, playing.
  void Start();
  // The clip time goes back by 0.05 s and it stops playing.
  void Hold();
  // Copies `ownerMatrix`, turns it by 0.7 rad about X, 1.2 about Y and 1.1 about Z,
  // moves it by -3 along its length and advances the clip by `frameTime` while playing;
  // its pose is worked out only while it plays or shows.
  void Place(const CMatrix& ownerMatrix, float frameTime);

  bool IsPlaying() const { return playing_; }
  CAnimatedRenderInstance* Instance();

private:
  CAnimationController controller_;
  bool playing_ = false;
};
