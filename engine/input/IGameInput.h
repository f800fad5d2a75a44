#pragma once

#include <cstdint>

namespace plat {
class Window;
}

// What the game object and the renderer ask of the input manager: the keyboard and
// mouse over the window, their per-frame poll, key tests, the key bindings and the
// keyboard's overflow.
class IGameInput {
public:
  enum class BindMode { Held, Pressed };
  using KeyCallback = void (*)();

  // Creates the input service and, when that works, the keyboard and mouse.
  virtual bool Create(plat::Window* window) = 0;
  virtual void Poll() = 0;
  virtual bool HasKeyboard() const = 0;
  virtual bool IsKeyDown(std::uint8_t key) const = 0;
  virtual bool KeyWentDown(std::uint8_t key) const = 0;
  // Drops the buffered input.
  virtual void Flush() = 0;
  // Binds only when the key has no binding yet.
  virtual void BindKey(std::uint8_t key, BindMode mode, KeyCallback callback) = 0;
  virtual void Shutdown() = 0;
  // Whether the keyboard lost events since the last call (more than its buffer holds
  // between two frames); the flag is cleared by reading it.
  virtual bool TakeBufferOverflow() = 0;

protected:
  ~IGameInput() = default;
};
