#pragma once

#include "engine/core/CEventSystem.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/sound/SoundEventIds.h"
#include "flow/hud/CHUD.h"
#include "flow/hud/HudLayout.h"
#include "support/WrittenOnce.h"
#include "support/game/PlayTestSupport.h"
#include "tools/menus/SampleHudArt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quill::test {

// The HUD built over the play state as the game runs it (a headless window and device,
// the game's sound manager over a recording sound engine), on a level of one wave and
// a resource tree with the HUD's sample pictures. The flow is the recording one, so the
// test alone drives the HUD; the play state's fields are set through the pointers the
// HUD watches.
class HudTest : public PlayTest {
protected:
  static constexpr float kDt = kFrame;

  void TearDown() override {
    hud.Shutdown();
    PlayTest::TearDown();
  }

  // The game started on the play state at this screen size, then the HUD built over it;
  // the level's end line has `slots` slot points.
  void StartHud(std::int32_t width = 1024, std::int32_t height = 768, std::size_t slots = 4) {
    WriteScreenSize(width, height);
    WriteWaves({{WaveSpec{1, OnPoints(1)}}});
    WriteLevel(0, Room(1, 0, slots));
    std::string error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleHudArt, dir.Path(), error)) << error;
    Start();
    ASSERT_EQ(game.TopState(), &play);
    ASSERT_NE(play.Hero(), nullptr);
    hud.Init();
    ASSERT_TRUE(hud.IsBuilt());
    fields = play.WatchedFields();
    hero = play.Hero();
    soundEngine.calls.clear();
  }

  C2DRenderInstance& Pic(std::size_t index) {
    C2DRenderInstance* const record = hud.PictureRecord(index);
    EXPECT_NE(record, nullptr) << "picture " << index;
    return record != nullptr ? *record : scratchPicture_;
  }
  CBitTextRecord& Txt(std::size_t index) {
    CBitTextRecord* const record = hud.TextRecord(index);
    EXPECT_NE(record, nullptr) << "text " << index;
    return record != nullptr ? *record : scratchText_;
  }
  std::string TextOf(std::size_t index) { return Txt(index).text; }

  // The visibility of every picture and text, in index order.
  struct Shown {
    std::vector<bool> pictures;
    std::vector<bool> texts;
    bool operator==(const Shown&) const = default;
  };
  Shown Visibility() {
    Shown shown;
    for (std::size_t i = 0; i < hud::kPictureCount; ++i) {
      shown.pictures.push_back(Pic(i).visible);
    }
    for (std::size_t i = 0; i < hud::kTextCount; ++i) {
      shown.texts.push_back(Txt(i).visible != 0);
    }
    return shown;
  }

  void Updates(int count, float dt = kDt) {
    for (int i = 0; i < count; ++i) {
      hud.Update(dt);
    }
  }
  static std::uint32_t TableEvent(std::size_t index) { return kSoundEventIds[index]; }

  CHUD& hud = CHUD::GetInstance();
  HudFields fields;
  CRur* hero = nullptr;

private:
  C2DRenderInstance scratchPicture_;
  CBitTextRecord scratchText_;
};

} // namespace quill::test
