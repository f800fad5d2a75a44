/*
 * Reads both devices once per Update, then runs the bindings against what was just read; the
 * getters answer from that same reading until the next one. The devices are made from the input
 * system, so that must exist before Init or either device's creation. Shutdown removes only the
 * devices: the input system and the bindings stay, so a later Init brings the same bindings back
 * to life.
 */
#include "engine/input/CInputManager.h"

#include "platform/input/InputSystem.h"
#include "platform/window/Window.h"

#include <utility>

namespace {

// Whether a binding's function runs this frame, given the key's (or button's) byte in
// the device's state and its records' offset.
bool BindingHolds(CInputManager::BindingMode mode, std::uint8_t state, const CDIDevice& device,
                  std::uint32_t offset) {
  // The polled byte decides Held and NotHeld, the records the other two: a key tapped between two
  // polls can leave its byte clear and still count as WentDown.
  const bool held = (state & plat::kInputPressedBit) != 0;
  switch (mode) {
  case CInputManager::BindingMode::Held:
    return held;
  case CInputManager::BindingMode::WentDown:
    return device.WasPressed(offset);
  case CInputManager::BindingMode::NotHeld:
    return !held;
  case CInputManager::BindingMode::WentUp:
    return device.WasReleased(offset);
  }
  return false;
}

} // namespace

CInputManager::CInputManager() = default;

CInputManager::~CInputManager() {
  Shutdown();
}

CInputManager& CInputManager::GetInstance() {
  static CInputManager manager;
  return manager;
}

bool CInputManager::CreateInputSystem() {
  return system_ != nullptr || plat::CreateInputSystem(&system_) == plat::InputResult::Ok;
}

bool CInputManager::Create(plat::Window* window) {
  return CreateInputSystem() && Init(window);
}

bool CInputManager::Init(plat::InputWindow* window) {
  // When only the mouse fails, the keyboard stays, and a second Init stops here because it exists.
  // Call CreateMouse alone, or Shutdown first.
  if (!CreateKeyboard(window, true)) {
    return false;
  }
  return CreateMouse(window, true);
}

bool CInputManager::CreateKeyboard(plat::InputWindow* window, bool exclusive) {
  if (keyboard_ != nullptr) {
    return false;
  }
  // The keyboard keeps the address of bufferOverflow_, so the manager must outlive it; the
  // destructor's Shutdown sees to that.
  auto keyboard = std::make_unique<CDIKeyboard>(system_.get(), window, exclusive, &bufferOverflow_);
  // A constructor returns no result, so a failed setup shows only here; the local pointer then
  // destroys the object and the member stays null.
  if (!keyboard->HasDevice()) {
    return false;
  }
  keyboard_ = std::move(keyboard);
  return true;
}

bool CInputManager::CreateMouse(plat::InputWindow* window, bool exclusive) {
  if (mouse_ != nullptr) {
    return false;
  }
  auto mouse = std::make_unique<CDIMouse>(system_.get(), window, exclusive);
  if (!mouse->HasDevice()) {
    return false;
  }
  mouse_ = std::move(mouse);
  return true;
}

bool CInputManager::Add(BindingMap& map, std::uint8_t code, BindingMode mode, Callback callback) {
  // try_emplace never replaces an entry, so the first binding of a code wins. Refusing null lets
  // Update call every binding untested.
  return callback != nullptr && map.try_emplace(code, Binding{mode, callback}).second;
}

bool CInputManager::AddKeyBinding(std::uint8_t key, BindingMode mode, Callback callback) {
  return Add(keyBindings_, key, mode, callback);
}

bool CInputManager::AddMouseButtonBinding(std::uint8_t button, BindingMode mode, Callback callback) {
  // The range test protects Update, which indexes the button bytes with this number unchecked.
  return button < plat::kMouseButtonCount && Add(mouseBindings_, button, mode, callback);
}

void CInputManager::BindKey(std::uint8_t key, BindMode mode, KeyCallback callback) {
  AddKeyBinding(key, mode == BindMode::Held ? BindingMode::Held : BindingMode::WentDown, callback);
}

void CInputManager::Update() {
  // Poll results are ignored, so bindings run even after a failed read; a mouse that cannot be
  // read then satisfies NotHeld.
  if (keyboard_ != nullptr) {
    keyboard_->Poll();
    keyboard_->ReadBuffered();
  }
  if (mouse_ != nullptr) {
    mouse_->Poll();
    mouse_->ReadBuffered();
  }
  // A binding's function may shut the devices down: each test looks again.
  for (const auto& [key, binding] : keyBindings_) {
    if (keyboard_ != nullptr && BindingHolds(binding.mode, keyboard_->Current()[key], *keyboard_, key)) {
      binding.callback();
    }
  }
  for (const auto& [button, binding] : mouseBindings_) {
    // The state is indexed by the bare button number, the records by the offset: button 1 is byte
    // 1 but record kButtonOffset + 1.
    if (mouse_ != nullptr && BindingHolds(binding.mode, mouse_->Current().buttons[button], *mouse_,
                                          CDIMouse::kButtonOffset + button)) {
      binding.callback();
    }
  }
}

void CInputManager::Reset() {
  if (keyboard_ != nullptr) {
    keyboard_->Flush();
  }
  if (mouse_ != nullptr) {
    mouse_->Flush();
    // The movement was the state's that went: kept, the state on top now read it in the
    // same frame, and the hero turned (or changed its item by the wheel) by the hand
    // that had just chosen "Resume".
    mouse_->ClearMovement();
  }
}

// Buffered records and mouse movement are left alone. A key still held down shows again at the
// next successful poll.
void CInputManager::ClearState() {
  if (keyboard_ != nullptr) {
    keyboard_->ClearState();
  }
  if (mouse_ != nullptr) {
    mouse_->ClearButtons();
  }
}

// Harmless when repeated, since each device is tested for null, and the destructor relies on that.
void CInputManager::Shutdown() {
  if (keyboard_ != nullptr) {
    keyboard_->Unacquire();
  }
  if (mouse_ != nullptr) {
    mouse_->Unacquire();
  }
  keyboard_.reset();
  mouse_.reset();
}

bool CInputManager::IsKeyDown(std::uint8_t key) const {
  return keyboard_ != nullptr && keyboard_->IsKeyDown(key);
}

bool CInputManager::KeyWentDown(std::uint8_t key) const {
  return keyboard_ != nullptr && keyboard_->WasPressed(key);
}

bool CInputManager::MouseButtonPressed(std::uint32_t button) const {
  return mouse_ != nullptr && mouse_->WasPressed(CDIMouse::kButtonOffset + button);
}

std::int32_t CInputManager::GetMouseDeltaX() const {
  return mouse_ != nullptr ? mouse_->Current().x : 0;
}

std::int32_t CInputManager::GetMouseX() const {
  return mouse_ != nullptr ? mouse_->CursorX() : 0;
}

std::int32_t CInputManager::GetMouseY() const {
  return mouse_ != nullptr ? mouse_->CursorY() : 0;
}

bool CInputManager::TakeBufferOverflow() {
  // Reads and clears in one step: a second call gives false until another keyboard read loses
  // events.
  return std::exchange(bufferOverflow_, false);
}
