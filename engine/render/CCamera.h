#pragma once

#include "engine/math/CMatrix.h"
#include "engine/math/CVector3.h"
#include "engine/render/ICameraWorld.h"
#include "engine/render/IGameCamera.h"
#include "engine/sound/ISoundEngineApi.h"

#include <cstdint>

// The game's camera: the view and projection the renderer draws with. During play it
// follows a target (the hero's world matrix) from behind, or looks down on the level,
// or shows a fixed scene view; every change of mode blends over a short time. It keeps
// the sound listener at the target (or at itself), and hides the level's walls and the
// objects near them that stand between the target and the eye. Its offsets come from
// "Camera.ini". Main thread only; the view changes under "cameraLock".
class CCamera final : public IGameCamera {
public:
  enum Mode : std::int32_t { kFollow = 0, kTopDown = 1, kUnplaced = 2, kSceneView = 3 };

  static constexpr char kIniPath[] = ".\\../Resources/Scripts/Camera.ini";
  // How far behind the target the follow view stands.
  static constexpr float kFollowDistance = 70.0f;
  // The listener's distance scaling.
  static constexpr float kListenerScaling = 3.0f;
  // Hideable objects closer than this to a wall that blocks the view are hidden.
  static constexpr float kHideDistance = 50.0f;

  // Every value zero, view and projection the identity, no target, then SetMode(0).
  CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  // The game's own; the program hands it to the game among its services.
  static CCamera& GetInstance();

  // What the camera reads of the game (null: nothing to hide, scene view of level 0).
  void SetWorld(ICameraWorld* world) { world_ = world; }

  // IGameCamera.
  // Eye and target offset to 0, the projection, then the four offsets of "Camera.ini".
  void Init(float fieldOfView, float aspect, float nearPlane, float farPlane) override;
  // An aspect that is no positive finite number is taken as 1. A field of view outside
  // (0, pi), or planes other than 0 < near < far with far finite, leave the projection
  // as it was.
  void SetProjection(float fieldOfView, float aspect, float nearPlane, float farPlane) override;
  // The target pointer is set: the game then updates the camera every frame.
  bool HasTarget() const override { return target_ != nullptr; }
  void Update(float frameTime) override;
  // Without a target the view moves along its depth; with one the eye does (until the
  // next placing of the view).
  void Zoom(float amount) override;
  // Turns the view about its own up axis, in place.
  void Yaw(float radians) override;
  void AdjustScriptHeight(float amount) override;
  const CMatrix& View() const override { return view_; }
  const CMatrix& Projection() const override { return projection_; }
  const CVector3& Eye() const override { return eye_; }
  float NearPlane() const override { return nearPlane_; }
  float FarPlane() const override { return farPlane_; }
  float FieldOfView() const override { return fieldOfView_; }
  float Aspect() const override { return aspect_; }

  // Starts a blend to `mode` (above 3: 0): 0.5 s to the follow view, 1.0 s to the
  // top-down and scene views, the running time to mode 2. The top-down view hides the
  // hideable objects, leaving it shows them again.
  void SetMode(std::int32_t mode);
  // The states make a mode change immediate by ending its blend.
  void SetInTransition(bool inTransition) { inTransition_ = inTransition; }
  // The world matrix to follow; null clears it (its owner does so when it goes). The
  // camera never reads a cleared target.
  void SetTarget(const CMatrix* target) { target_ = target; }
  // Whether the view is placed; without it only the listener follows the target.
  void SetHasTarget(bool hasTarget) { hasTarget_ = hasTarget; }
  // A view placed from outside (the menus' backdrop); the caller holds "renderLock",
  // the camera takes "cameraLock" for the change.
  void SetView(const CMatrix& view);
  // Moves the eye to `eye`, the view keeping its direction; the caller holds
  // "renderLock". The next change of mode blends from there; without one the mode's own
  // view takes the eye back on the next update.
  void SetPosition(const CVector3& eye);
  // The listener sits at the eye instead of at the target.
  void SetFreeCamera(bool freeCamera) { freeCamera_ = freeCamera; }
  // Formats the target's and the eye's positions, as a debugging aid that shows nothing.
  void PrintDebugPositions() const;

  std::int32_t GetMode() const { return mode_; }
  std::int32_t PreviousMode() const { return previousMode_; }
  bool InTransition() const { return inTransition_; }
  float TransitionTimeLeft() const { return timeLeft_; }
  bool IsTutorial() const { return tutorial_; }
  bool Occluded() const { return occluded_; }
  bool HasTargetFlag() const { return hasTarget_; }
  float ScriptHeight() const { return scriptHeight_; }
  const CMatrix* Target() const { return target_; }
  const CVector3& TargetOffset() const { return targetOffset_; }
  const CVector3& CameraOffset() const { return cameraOffset_; }
  const CVector3& FirstPersonOffset() const { return firstPersonOffset_; }
  const CVector3& TopDownOffset() const { return topDownOffset_; }
  const CVector3& SceneLookAt() const { return sceneLookAt_; }
  const CMatrix& StartView() const { return startView_; }
  const ISoundEngineApi::ListenerPosition& Listener() const { return listener_; }

private:
  void ReadOffsets();
  // Says which offsets put a view's eye on the point it looks at, or straight above it.
  void CheckOffsets() const;
  // Places the view for the mode (only with the has-target flag), blending from the
  // view the last mode change began at.
  void UpdateView();
  // Shows or hides the level meshes, the hideable and fading objects and the front
  // piece that stand between the target and the eye.
  void HideOccluders();
  void HideNearWall(ICameraWorld::Scene scene, const CameraWall& wall);
  void PlaceListener();
  // The scene whose lists the occlusion uses, and the one whose hideable objects the
  // top-down view hides.
  ICameraWorld::Scene OcclusionScene() const;
  ICameraWorld::Scene HidingScene() const;
  void SetListVisible(ICameraWorld::Scene scene, ICameraWorld::ObjectList list, bool visible);
  CVector3 TargetPosition() const;

  ICameraWorld* world_ = nullptr;
  std::int32_t mode_ = kFollow;
  float fieldOfView_ = 0.0f;
  float aspect_ = 0.0f;
  float nearPlane_ = 0.0f;
  float farPlane_ = 0.0f;
  bool freeCamera_ = false;
  bool tutorial_ = false;
  bool occluded_ = false;
  CVector3 eye_{0, 0, 0};
  CVector3 targetOffset_{0, 0, 0};
  CVector3 cameraOffset_{0, 0, 0};
  CVector3 firstPersonOffset_{0, 0, 0};
  CVector3 topDownOffset_{0, 0, 0};
  CVector3 sceneLookAt_{0, 0, 0};
  const CMatrix* target_ = nullptr;
  float scriptHeight_ = 0.0f;
  CMatrix view_;
  CMatrix projection_;
  bool hasTarget_ = false;
  bool inTransition_ = false;
  float timeLeft_ = 0.0f;
  std::int32_t previousMode_ = kFollow;
  CMatrix startView_;
  // Its translation row holds the eye the last mode change began at.
  CMatrix startEye_;
  float followDistance_ = 0.0f;
  ISoundEngineApi::ListenerPosition listener_{};
};
