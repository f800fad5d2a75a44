/*
 * Lets a test script what the menu screens read and check what they asked for. The backdrop logs
 * calls as text in order, the level table answers from a list the test fills, and the play states
 * hand back pointers the test sets. Records pile up until the test clears them.
 */
#pragma once

#include "engine/math/CMatrix.h"
#include "flow/states/IMenuBackdrop.h"
#include "flow/states/IPlayStates.h"
#include "flow/states/ISpawnTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quill::test {

// The gameplay beneath the front end, as the screens reach it: each call written into
// a log of its own.
class FakeBackdrop final : public IMenuBackdrop {
public:
  FakeBackdrop() { view.SetIdentity(); }
  void LoadLevel(std::string_view file) override { calls.push_back("LoadLevel " + std::string(file)); }
  void ClearLevelTables() override { calls.push_back("ClearLevelTables"); }
  void SpawnRetiree(std::int32_t kind) override { calls.push_back("SpawnRetiree " + std::to_string(kind)); }
  void ShutdownEndline() override { calls.push_back("ShutdownEndline"); }
  CMatrix CameraView() const override { return view; }
  // Kept out of `calls`: the count and the last view tell of it, and CameraView then returns that
  // view.
  void PlaceCamera(const CMatrix& v) override {
    view = v;
    ++placements;
  }
  void EndCameraBlend() override { calls.push_back("EndCameraBlend"); }

  std::vector<std::string> calls;
  CMatrix view;
  int placements = 0;
};

// Levels of as many waves as listed.
class FakeSpawnTable final : public ISpawnTable {
public:
  void Init() override { ++inits; }
  std::uint32_t LevelCount() const override { return static_cast<std::uint32_t>(waves.size()); }
  std::uint32_t WaveCount(std::uint32_t level) const override {
    // A level past the list has no waves: with {3, 5}, level 2 gives 0.
    return level < waves.size() ? waves[level] : 0;
  }

  std::vector<std::uint32_t> waves;
  int inits = 0;
};

class FakePlayStates final : public IPlayStates {
public:
  IGameState* PlayStateAt(std::int32_t level, std::int32_t wave) override {
    starts.push_back({level, wave});
    return play;
  }
  IGameState* TutorialState() override { return tutorial; }

  // Not owned, and null until a test sets it.
  IGameState* play = nullptr;
  IGameState* tutorial = nullptr;
  std::vector<std::pair<std::int32_t, std::int32_t>> starts;
};

} // namespace quill::test
