#pragma once

#include "engine/core/IGameState.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/MenuPointer.h"

#include <cstdint>
#include <vector>

class C2DObject;
class CPauseMenuText;
class CRur;

// The screen after a lost wave: for three seconds the hero despairs over the frozen
// world to the failure music, input ignored; then three rows, "Restart Level", "Restart
// Wave" and "Quit", chosen with the mouse, its wheel or the arrow keys (wrapping) and
// taken with Enter or the left button. The restarts set the play state up again and pop
// this screen; "Quit" changes to the main menu.
//
// Made on the heap when the play state asks for it; its Exit deletes it and empties the
// slot. Nothing touches it after the pop or the change of state it makes.
class CWaveFailState final : public IGameState {
public:
  enum Row : std::int32_t { kRestartLevel, kRestartWave, kQuit, kRowCount };
  enum Picture : std::size_t { kBackground, kFailurePicture };
  static constexpr float kDelay = 3.0f;
  static constexpr std::uint32_t kMusicCode = 4;
  // The code it leaves behind: no music playing.
  static constexpr std::uint32_t kLeftMusicCode = 0;
  static constexpr std::int32_t kEnterSound = 18;
  static constexpr std::int32_t kMusicIndex = 70;

  static CWaveFailState* GetInstance();
  // The state in the slot; null when there is none.
  static CWaveFailState* Current();

  CWaveFailState(const CWaveFailState&) = delete;
  CWaveFailState& operator=(const CWaveFailState&) = delete;

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override;
  // Deletes the state.
  void Exit() override;

  // Row `row`'s hit rectangle on a back buffer of this size, in pixels from the
  // top-left.
  static MenuRect RowRect(std::int32_t row, std::uint32_t width, std::uint32_t height);

  std::int32_t Selection() const { return static_cast<std::int32_t>(hover_.selected); }
  float Timer() const { return timer_; }
  // Null entries stand for what the pool had no room for.
  const std::vector<CPauseMenuText*>& Rows() const { return rows_; }
  const std::vector<C2DObject*>& Pictures() const { return pictures_; }
  const CMouseCursor& Cursor() const { return cursor_; }

private:
  CWaveFailState() = default;
  ~CWaveFailState() = default;

  // The selected row red, the others white.
  void Tint();
  void Move(bool up);
  void Activate();
  void ShowMenu();

  std::vector<CPauseMenuText*> rows_;
  std::vector<C2DObject*> pictures_;
  MenuHover hover_;
  float timer_ = kDelay;
  CRur* hero_ = nullptr;
  bool mouseIdle_ = true;
  CMouseCursor cursor_;
};
