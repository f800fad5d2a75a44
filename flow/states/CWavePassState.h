#pragma once

#include "engine/core/IGameState.h"

#include <cstdint>

class C2DObject;
class CRur;

// The interlude after a won wave that is not its level's last: for five seconds a
// picture over the frozen world, the wave-pass music and, from 1.6 s on, its jingle,
// while the hero plays its wave-won action. Then it pops itself and leads on to the item
// shop, whose Enter sets up the next wave. Input is ignored.
//
// Made on the heap when the play state asks for it; its Exit deletes it and empties the
// slot, so that the next won wave gets a fresh one. Only its own pop leads on: taken
// down by a change of state or the game's shutdown it only lets go of what it holds.
class CWavePassState final : public IGameState {
public:
  static constexpr float kTime = 5.0f;
  static constexpr float kJingleBelow = 3.4f;
  static constexpr std::uint32_t kMusicCode = 3;
  static constexpr std::int32_t kMusicIndex = 69;
  static constexpr std::int32_t kJingleIndex = 19;
  // The code of the in-wave music, which the next wave then finds playing.
  static constexpr std::uint32_t kWaveMusicCode = 2;
  static constexpr const char* kPicture = "#ZV_2D_WavePassScreen_PH.png";

  // The state in the slot, made when the slot is empty.
  static CWavePassState* GetInstance();
  // The state in the slot; null when there is none.
  static CWavePassState* Current();

  CWavePassState(const CWavePassState&) = delete;
  CWavePassState& operator=(const CWavePassState&) = delete;

  void Enter() override;
  void Input() override {}
  void Update(float frameTime) override;
  void Render() override {}
  // Deletes the state.
  void Exit() override;

  float Timer() const { return timer_; }
  bool JinglePosted() const { return jinglePosted_; }
  const C2DObject* Picture() const { return picture_; }

private:
  CWavePassState() = default;
  ~CWavePassState() = default;

  C2DObject* picture_ = nullptr;
  float timer_ = 0.0f;
  CRur* hero_ = nullptr;
  bool jinglePosted_ = false;
  // Set just before its own pop: only then does its Exit lead on.
  bool leaving_ = false;
};
