#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/input/IGameInput.h"

#include <cstdint>
#include <memory>

namespace plat {
class InputSystem;
class InputWindow;
} // namespace plat

// All keyboard and mouse input of the game, read once per frame: the keyboard and the
// mouse, the key and mouse-button bindings that call functions while a key is held or
// when it goes down or up, and the answers to the game's questions about them.
//
// The game's initialisation creates it (Create: the input system, then Init with the
// main window); each frame it is updated, each state change reset, at exit shut down.
// Main thread only; the bindings' functions run inside Update.
class CInputManager final : public IGameInput {
public:
  // When a binding's function runs in a frame.
  enum class BindingMode : std::int32_t {
    Held = 0,     // the key is down in this frame's poll
    WentDown = 1, // this frame's records hold a press of the key
    NotHeld = 2,  // the key is up in this frame's poll
    WentUp = 3,   // this frame's records hold a release of the key
  };
  using Callback = void (*)();

  CInputManager();
  // Shuts down what is still there.
  ~CInputManager();
  CInputManager(const CInputManager&) = delete;
  CInputManager& operator=(const CInputManager&) = delete;

  // The game's own; the program hands it to the game's services, where the rest of
  // the engine finds it.
  static CInputManager& GetInstance();

  // The service the devices are created from; kept once created.
  bool CreateInputSystem();
  // Creates the keyboard and then the mouse for the window, both exclusive; true when
  // both were created. Stops (false) when the keyboard cannot be.
  bool Init(plat::InputWindow* window);
  // False when the device exists already (it stays) or cannot be set up (it stays null).
  bool CreateKeyboard(plat::InputWindow* window, bool exclusive);
  bool CreateMouse(plat::InputWindow* window, bool exclusive);

  // At most one binding per key: false, with nothing changed, when the key has one (or
  // for a null function).
  bool AddKeyBinding(std::uint8_t key, BindingMode mode, Callback callback);
  // The same for the mouse's buttons 0 to 7.
  bool AddMouseButtonBinding(std::uint8_t button, BindingMode mode, Callback callback);

  // Polls and reads the keyboard and then the mouse, then runs the key bindings in
  // ascending key order and the mouse-button bindings in ascending button order.
  void Update();
  // Drops the frame's buffered input of both devices and the mouse's movement of the
  // frame, so that neither a key press nor the hand on the mouse reaches a newly
  // entered game state.
  void Reset();
  // Zeroes the keyboard's key states and the mouse's button bytes.
  void ClearState();
  // Unacquires and destroys both devices.
  void Shutdown() override;

  // Each false or 0 without its device.
  bool IsKeyDown(std::uint8_t key) const override;
  bool MouseButtonPressed(std::uint32_t button) const;
  std::int32_t GetMouseDeltaX() const;
  std::int32_t GetMouseX() const;
  std::int32_t GetMouseY() const;

  // Null until created. Game states call the device operations on them.
  CDIKeyboard* Keyboard() const { return keyboard_.get(); }
  CDIMouse* Mouse() const { return mouse_.get(); }

  // IGameInput.
  bool Create(plat::Window* window) override;
  void Poll() override { Update(); }
  bool HasKeyboard() const override { return keyboard_ != nullptr; }
  bool KeyWentDown(std::uint8_t key) const override;
  void Flush() override { Reset(); }
  // Held is mode 0, Pressed mode 1.
  void BindKey(std::uint8_t key, BindMode mode, KeyCallback callback) override;
  bool TakeBufferOverflow() override;

private:
  struct Binding {
    BindingMode mode;
    Callback callback;
  };
  using BindingMap = PoolOrderedMap<std::uint8_t, Binding>;

  static bool Add(BindingMap& map, std::uint8_t code, BindingMode mode, Callback callback);

  std::unique_ptr<plat::InputSystem> system_;
  std::unique_ptr<CDIKeyboard> keyboard_;
  std::unique_ptr<CDIMouse> mouse_;
  bool bufferOverflow_ = false;
  BindingMap keyBindings_;
  BindingMap mouseBindings_;
};
