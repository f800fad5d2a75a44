#pragma once

#include <cstdint>

class CMatrix;
class CVector3;

// What the game object and the renderer ask of the camera. Moves and reads hold
// "cameraLock": the frame copies the camera's matrices and planes under it once per
// frame and draws from the copy.
class IGameCamera {
public:
  // At start-up: the projection as SetProjection makes it, and the camera's offsets.
  virtual void Init(float fieldOfView, float aspect, float nearPlane, float farPlane) = 0;
  // Sets the projection (field of view, aspect, near and far planes) and rebuilds it.
  virtual void SetProjection(float fieldOfView, float aspect, float nearPlane, float farPlane) = 0;
  // Whether the camera follows a target; only then does it update.
  virtual bool HasTarget() const = 0;
  virtual void Update(float frameTime) = 0;
  virtual void Zoom(float amount) = 0;
  virtual void Yaw(float radians) = 0;
  // Raises (or, negative, lowers) the eye of the follow view; the scripts' lever.
  virtual void AdjustScriptHeight(float amount) = 0;

  virtual const CMatrix& View() const = 0;
  virtual const CMatrix& Projection() const = 0;
  virtual const CVector3& Eye() const = 0;
  virtual float NearPlane() const = 0;
  virtual float FarPlane() const = 0;
  virtual float FieldOfView() const = 0;
  virtual float Aspect() const = 0;

protected:
  ~IGameCamera() = default;
};

// Width / height of a view. A height of 0 (a window shrunk to nothing) counts as 1, so
// that the projection stays finite.
inline float ViewAspect(std::uint32_t width, std::uint32_t height) {
  return static_cast<float>(width) / static_cast<float>(height != 0 ? height : 1);
}
