#include "engine/render/CCamera.h"

#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/render/CRenderInstance.h"
#include "platform/system/ProfileFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

using Scene = ICameraWorld::Scene;
using ObjectList = ICameraWorld::ObjectList;

constexpr float kFollowBlend = 0.5f;
constexpr float kLongBlend = 1.0f;
// Faces steeper than this in y are floors and ceilings, which hide nothing.
constexpr float kFloorNormal = 0.9f;
// A wall across x or z.
constexpr float kWallNormal = 0.9f;
// The square round a fading object in which the line of sight fades it.
constexpr float kFadeHalfWidth = 15.0f;
// The front piece's plane stands this far before it, as wide on either side.
constexpr float kFrontPieceReach = 85.0f;
constexpr float kFadedAlpha = 0.3f;
// The offsets are whole numbers of at most seven characters.
constexpr std::uint32_t kOffsetChars = 8;

CVector3 Translation(const CMatrix& m) {
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

CVector3 Row(const CMatrix& m, int row) {
  return CVector3(m.m[row][0], m.m[row][1], m.m[row][2]);
}

ISoundEngineApi::Vector SoundVector(const CVector3& v) {
  ISoundEngineApi::Vector out;
  out.x = v.x;
  out.y = v.y;
  out.z = v.z;
  return out;
}

// The path as the game names it, without its leading ".\".
const char* const kIniName = CCamera::kIniPath + 2;

float ReadOffset(const char* section, const char* key) {
  // Read once with room to spare, so that a value longer than the offset's seven
  // characters is seen whole when it is said; the offset takes its first seven.
  char whole[kOffsetChars * 8] = {};
  const std::uint32_t wholeLength =
      plat::ReadProfileString(section, key, "0", whole, sizeof whole, CCamera::kIniPath);
  char text[kOffsetChars] = {};
  const std::uint32_t length = std::min<std::uint32_t>(wholeLength, kOffsetChars - 1);
  std::memcpy(text, whole, length);
  const int offset = std::atoi(text);
  // A number cut short by the seven characters, or a value with no number at its start,
  // moves the camera somewhere the file's writer did not mean: say so.
  const char* const digits = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
  const bool number = std::isdigit(static_cast<unsigned char>(*digits)) != 0;
  const bool cut = number && wholeLength > length &&
                   std::strspn(digits, "0123456789") == std::strlen(digits) &&
                   std::isdigit(static_cast<unsigned char>(whole[length])) != 0;
  if (cut) {
    std::fprintf(
        stderr,
        "quillmere: %s: [%s] %s=%s is longer than the %u characters an offset may have; taken as %d\n",
        kIniName, section, key, whole, kOffsetChars - 1, offset);
  } else if (!number) {
    std::fprintf(stderr, "quillmere: %s: [%s] %s=%s is no whole number; taken as 0\n", kIniName, section, key,
                 text);
  }
  return static_cast<float>(offset);
}

// Whether a look-at from `eye` to `at` with `up` has three axes: the eye apart from the
// point and the up not along the line between them. Without them the view's axes are
// zero and the screen shows nothing of the level. Tested as the look-at builds them.
bool LooksSomewhere(const CVector3& eye, const CVector3& at, const CVector3& up) {
  if (!eye.IsFinite() || !at.IsFinite() || !up.IsFinite()) {
    return false;
  }
  const CVector3 forward = (at - eye).GetNormalized();
  return CVector3::Cross(up, forward).GetNormalized().Length() > 0.0f;
}

void SayOffsets(const char* what) {
  std::fprintf(stderr, "quillmere: %s: %s\n", kIniName, what);
}

// The distance of `p` from the plane, the plane's normal taken at its length.
float PlaneDistance(const CameraWall& wall, const CVector3& p) {
  const plat::gfx::Plane& f = wall.plane;
  const float k = -f.d;
  return std::fabs(f.a * p.x + f.b * p.y + f.c * p.z - k) / (f.a * f.a + f.b * f.b + f.c * f.c);
}

} // namespace

CCamera::CCamera() {
  view_.SetIdentity();
  projection_.SetIdentity();
  SetMode(kFollow);
}

CCamera& CCamera::GetInstance() {
  static CCamera camera;
  return camera;
}

void CCamera::Init(float fieldOfView, float aspect, float nearPlane, float farPlane) {
  eye_ = CVector3(0, 0, 0);
  targetOffset_ = CVector3(0, 0, 0);
  followDistance_ = kFollowDistance;
  view_.SetIdentity();
  SetProjection(fieldOfView, aspect, nearPlane, farPlane);
  ReadOffsets();
}

void CCamera::ReadOffsets() {
  targetOffset_ = CVector3(ReadOffset("Target_Offset", "OffsetX"), ReadOffset("Target_Offset", "OffsetY"),
                           ReadOffset("Target_Offset", "OffsetZ"));
  // The follow distance stands in for a depth offset of its own.
  cameraOffset_.x = ReadOffset("Camera_Offset", "OffsetX");
  cameraOffset_.y = ReadOffset("Camera_Offset", "OffsetY");
  firstPersonOffset_ = CVector3(ReadOffset("FPS_Offset", "OffsetX"), ReadOffset("FPS_Offset", "OffsetY"),
                                ReadOffset("FPS_Offset", "OffsetZ"));
  topDownOffset_ = CVector3(ReadOffset("TopDown_Offset", "OffsetX"), ReadOffset("TopDown_Offset", "OffsetY"),
                            ReadOffset("TopDown_Offset", "OffsetZ"));
  CheckOffsets();
}

void CCamera::CheckOffsets() const {
  // The follow view looks from the camera offset, D behind the target, to the target
  // offset, both in the target's frame with its up; the top-down view from its offset
  // to (0, 0, 1) with +y up.
  const CVector3 along = targetOffset_ - CVector3(cameraOffset_.x, cameraOffset_.y, -followDistance_);
  if (along.x == 0.0f && along.z == 0.0f) {
    SayOffsets(along.y == 0.0f ? "Target_Offset is where Camera_Offset puts the eye, behind the target; "
                                 "the follow view stays where it was"
                               : "Target_Offset lies straight above or below the eye that Camera_Offset "
                                 "places; the follow view takes the target's forward as its up");
  }
  if (topDownOffset_.x == 0.0f && topDownOffset_.z == 1.0f) {
    SayOffsets(topDownOffset_.y == 0.0f ? "TopDown_Offset is the point (0, 0, 1) the top-down view looks at; "
                                          "that view stays where it was"
                                        : "TopDown_Offset stands straight above or below the point (0, 0, 1) "
                                          "the top-down view looks at; that view takes +z as its up");
  }
}

void CCamera::SetProjection(float fieldOfView, float aspect, float nearPlane, float farPlane) {
  // A view closed to nothing gives infinities; one of a half turn or more turns the
  // picture over; planes that start at the eye, meet or cross leave no depth to test by.
  // None shows a picture: the projection in force stays.
  const bool opens = fieldOfView > 0.0f && fieldOfView < std::numbers::pi_v<float>;
  const bool deep = nearPlane > 0.0f && nearPlane < farPlane && std::isfinite(farPlane);
  if (!opens || !deep) {
    return;
  }
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) {
    aspect = 1.0f;
  }
  fieldOfView_ = fieldOfView;
  aspect_ = aspect;
  nearPlane_ = nearPlane;
  farPlane_ = farPlane;
  plat::gfx::MatrixPerspectiveFovLH(&projection_, fieldOfView, aspect, nearPlane, farPlane);
}

Scene CCamera::OcclusionScene() const {
  if (tutorial_) {
    return Scene::Tutorial;
  }
  return world_ != nullptr && world_->TopScene() == Scene::MainMenu ? Scene::MainMenu : Scene::Play;
}

Scene CCamera::HidingScene() const {
  return tutorial_ ? Scene::Tutorial : Scene::Play;
}

void CCamera::SetListVisible(Scene scene, ObjectList list, bool visible) {
  if (world_ == nullptr) {
    return;
  }
  const std::size_t count = world_->ObjectCount(scene, list);
  for (std::size_t i = 0; i < count; ++i) {
    if (CRenderInstance* instance = world_->ObjectInstance(scene, list, i)) {
      instance->visible = visible;
    }
  }
}

void CCamera::SetView(const CMatrix& view) {
  const CLockGuard hold(CGameLocks::GetInstance()->CameraLock());
  view_ = view;
}

void CCamera::SetPosition(const CVector3& eye) {
  const CLockGuard hold(CGameLocks::GetInstance()->CameraLock());
  eye_ = eye;
  // The view takes the eye to the origin: its translation is minus the eye turned by
  // the view's own axes.
  for (int column = 0; column < 3; ++column) {
    view_.m[3][column] =
        -(eye.x * view_.m[0][column] + eye.y * view_.m[1][column] + eye.z * view_.m[2][column]);
  }
}

void CCamera::SetMode(std::int32_t mode) {
  previousMode_ = mode_;
  if (mode > kSceneView) {
    mode = kFollow;
  }
  if (mode_ == kTopDown && mode != kTopDown) {
    SetListVisible(HidingScene(), ObjectList::Hideable, true);
  }
  if (mode == kFollow) {
    timeLeft_ = kFollowBlend;
  } else if (mode == kTopDown) {
    timeLeft_ = kLongBlend;
    SetListVisible(HidingScene(), ObjectList::Hideable, false);
  } else if (mode == kSceneView) {
    timeLeft_ = kLongBlend;
  }
  inTransition_ = true;
  mode_ = mode;
  startView_ = view_;
  startEye_.m[3][0] = eye_.x;
  startEye_.m[3][1] = eye_.y;
  startEye_.m[3][2] = eye_.z;
  startEye_.m[3][3] = 1.0f;
}

CVector3 CCamera::TargetPosition() const {
  return target_ != nullptr ? Translation(*target_) : CVector3(0, 0, 0);
}

void CCamera::Update(float frameTime) {
  if (target_ == nullptr) {
    return;
  }
  tutorial_ = world_ != nullptr && world_->TopScene() == Scene::Tutorial;
  HideOccluders();
  if (inTransition_) {
    timeLeft_ -= frameTime;
    if (timeLeft_ <= 0.0f) {
      timeLeft_ = 0.0f;
    }
  }
  UpdateView();
  if (timeLeft_ <= 0.0f) {
    inTransition_ = false;
  }
  PlaceListener();
}

void CCamera::UpdateView() {
  if (!hasTarget_ || target_ == nullptr) {
    return;
  }
  const CLockGuard hold(CGameLocks::GetInstance()->CameraLock());
  if (mode_ != kFollow && mode_ != kTopDown && mode_ != kSceneView) {
    SetMode(kFollow);
  }
  CVector3 at;
  CVector3 up(0, 1, 0);
  CVector3 eye = eye_;
  if (mode_ == kFollow) {
    CMatrix look(*target_);
    look.TranslateByVector(targetOffset_);
    at = Translation(look);
    up = Row(*target_, 1);
    CMatrix behind(*target_);
    behind.Translate(cameraOffset_.x, cameraOffset_.y, -followDistance_);
    eye = Translation(behind);
    eye.y += scriptHeight_;
  } else if (mode_ == kTopDown) {
    eye = topDownOffset_;
    at = CVector3(0, 0, 1);
  } else {
    const bool firstLevel = world_ == nullptr || world_->SpawnLevel() == 0;
    eye = firstLevel ? CVector3(158.0f, 58.0f, 175.0f) : CVector3(-431.0f, 79.0f, 195.5f);
    at = firstLevel ? CVector3(217.964f, 37.0f, 249.283f) : CVector3(-428.0f, 63.0f, 251.0f);
    sceneLookAt_ = at;
  }

  if (!LooksSomewhere(eye, at, up)) {
    // A look straight along its up: the target's forward (from above, the level's +z)
    // stands in, the way the top of the screen points when the look falls just short.
    up = mode_ == kFollow ? Row(*target_, 2) : CVector3(0, 0, 1);
    if (!LooksSomewhere(eye, at, up)) {
      // No direction at all (the eye on the point it looks at): the view stays.
      return;
    }
  }
  CMatrix placed;
  plat::gfx::MatrixLookAtLH(&placed, eye, at, up);
  if (!inTransition_) {
    view_ = placed;
    eye_ = eye;
    return;
  }
  const float f = mode_ == kFollow ? 2.0f * timeLeft_ : timeLeft_;
  CMatrix::Interpolate(placed, startView_, f, view_);
  CMatrix eyeFrame(*target_);
  eyeFrame.m[3][0] = eye.x;
  eyeFrame.m[3][1] = eye.y;
  eyeFrame.m[3][2] = eye.z;
  CMatrix blended;
  CMatrix::Interpolate(eyeFrame, startEye_, f, blended);
  eye_ = Translation(blended);
}

void CCamera::AdjustScriptHeight(float amount) {
  // Scripts may hand over any number; a height that is not finite would put the eye,
  // the view and the listener at NaN for the rest of the game.
  const float height = scriptHeight_ + amount;
  if (std::isfinite(height)) {
    scriptHeight_ = height;
  }
}

void CCamera::HideOccluders() {
  const Scene scene = OcclusionScene();
  if (occluded_) {
    SetListVisible(scene, ObjectList::LevelMeshes, true);
    occluded_ = false;
  }
  if (world_ == nullptr) {
    return;
  }
  const CVector3 from = TargetPosition();
  const std::size_t meshCount = world_->ObjectCount(scene, ObjectList::LevelMeshes);
  if (mode_ == kFollow && meshCount != 0) {
    const std::size_t walls = world_->WallCount();
    for (std::size_t i = 0; i < walls; ++i) {
      const CameraWall wall = world_->Wall(i);
      const plat::gfx::Plane& f = wall.plane;
      if (std::fabs(f.b) > kFloorNormal) {
        continue;
      }
      CVector3 hit;
      const bool blocked = world_->IntersectSegmentFace(from, eye_, CVector3(f.a, f.b, f.c), -f.d,
                                                        wall.boxMinimum, wall.boxMaximum, hit);
      // Four walls per mesh; the list may hold fewer meshes than the walls say.
      CRenderInstance* const mesh =
          i / 4 < meshCount ? world_->ObjectInstance(scene, ObjectList::LevelMeshes, i / 4) : nullptr;
      if (!blocked) {
        if (mesh != nullptr) {
          mesh->visible = true;
        }
        continue;
      }
      occluded_ = true;
      HideNearWall(scene, wall);
      if (mesh != nullptr) {
        mesh->visible = false;
      }
      i = (i / 4) * 4 + 3; // on to the next mesh's walls
    }
  }

  const std::size_t fading = world_->ObjectCount(scene, ObjectList::Fading);
  for (std::size_t i = 0; i < fading; ++i) {
    CRenderInstance* const instance = world_->ObjectInstance(scene, ObjectList::Fading, i);
    if (instance == nullptr) {
      continue;
    }
    const CVector3 p = Translation(instance->world);
    const CVector3 low(p.x - kFadeHalfWidth, p.y, p.z - kFadeHalfWidth);
    const CVector3 high(p.x + kFadeHalfWidth, p.y, p.z + kFadeHalfWidth);
    CVector3 hit;
    const bool crosses = world_->IntersectSegmentFace(from, eye_, CVector3(1, 0, 0), p.x, low, high, hit) ||
                         world_->IntersectSegmentFace(from, eye_, CVector3(0, 0, 1), p.z, low, high, hit);
    if (crosses) {
      instance->ambient.a = kFadedAlpha;
    }
    instance->translucent = crosses;
  }

  const Scene top = world_->TopScene();
  if (top != Scene::Play && top != Scene::Tutorial) {
    return;
  }
  if (world_->ObjectCount(scene, ObjectList::FrontPiece) == 0) {
    return;
  }
  if (CRenderInstance* const piece = world_->ObjectInstance(scene, ObjectList::FrontPiece, 0)) {
    const CVector3 p = Translation(piece->world);
    const float planeZ = p.z - kFrontPieceReach;
    const CVector3 low(p.x - kFrontPieceReach, p.y, planeZ);
    const CVector3 high(p.x + kFrontPieceReach, p.y, planeZ);
    CVector3 hit;
    piece->visible = !world_->IntersectSegmentFace(from, eye_, CVector3(0, 0, 1), planeZ, low, high, hit);
  }
}

void CCamera::HideNearWall(Scene scene, const CameraWall& wall) {
  const plat::gfx::Plane& f = wall.plane;
  const bool acrossX = std::fabs(f.a) > kWallNormal;
  const bool acrossZ = std::fabs(f.c) > kWallNormal;
  if (!acrossX && !acrossZ) {
    return;
  }
  const std::size_t count = world_->ObjectCount(scene, ObjectList::Hideable);
  for (std::size_t j = 0; j < count; ++j) {
    CRenderInstance* const instance = world_->ObjectInstance(scene, ObjectList::Hideable, j);
    if (instance == nullptr) {
      continue;
    }
    const CVector3 p = Translation(instance->world);
    const bool alongWall = acrossX ? wall.boxMinimum.z <= p.z && p.z <= wall.boxMaximum.z
                                   : wall.boxMinimum.x <= p.x && p.x <= wall.boxMaximum.x;
    if (alongWall && PlaneDistance(wall, p) < kHideDistance) {
      instance->visible = false;
    }
  }
}

void CCamera::PlaceListener() {
  if (target_ == nullptr) {
    return;
  }
  const CMatrix& frame = freeCamera_ ? view_ : *target_;
  listener_.front = SoundVector(Row(frame, 2));
  listener_.top = SoundVector(Row(frame, 1));
  listener_.position = SoundVector(freeCamera_ ? eye_ : Translation(*target_));
  if (ISoundEngineApi* const engine = GameServices::Installed().soundEngine) {
    engine->SetListenerPosition(listener_, 0);
    engine->SetListenerScalingFactor(0, kListenerScaling);
  }
}

void CCamera::Zoom(float amount) {
  if (target_ == nullptr) {
    const CLockGuard hold(CGameLocks::GetInstance()->CameraLock());
    view_.m[3][2] += amount;
    return;
  }
  eye_.z += amount;
}

void CCamera::Yaw(float radians) {
  const CLockGuard hold(CGameLocks::GetInstance()->CameraLock());
  CMatrix turn;
  plat::gfx::MatrixRotationAxis(&turn, Row(view_, 1), radians);
  const CVector3 translation = Translation(view_);
  view_.m[3][0] = 0.0f;
  view_.m[3][1] = 0.0f;
  view_.m[3][2] = 0.0f;
  view_ = view_.Times(turn);
  view_.m[3][0] = translation.x;
  view_.m[3][1] = translation.y;
  view_.m[3][2] = translation.z;
}

void CCamera::PrintDebugPositions() const {
  char text[500];
  if (hasTarget_ && target_ != nullptr) {
    const CVector3 p = Translation(*target_);
    std::snprintf(text, sizeof text, "Rur Pos: (%f, %f, %f)\n", static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
  }
  std::snprintf(text, sizeof text, "Camera Pos: (%f, %f, %f)\n\n", static_cast<double>(eye_.x),
                static_cast<double>(eye_.y), static_cast<double>(eye_.z));
}
