#pragma once

// What the game object asks of its camera.
class IGameCamera {
public:
  // Sets the projection (field of view, aspect, near and far planes) and rebuilds it.
  virtual void SetProjection(float fieldOfView, float aspect, float nearPlane, float farPlane) = 0;
  // Whether the camera follows a target; only then does it update.
  virtual bool HasTarget() const = 0;
  virtual void Update(float frameTime) = 0;
  virtual void Zoom(float amount) = 0;
  virtual void Yaw(float radians) = 0;

protected:
  ~IGameCamera() = default;
};
