#include "engine/core/CGame.h"
#include "engine/core/OptionsRecord.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"
#include "engine/sound/SoundEventIds.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/CMainMenuState.h"
#include "flow/states/COptionsMenuState.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/MessageBox.h"
#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"
#include "support/WrittenOnce.h"
#include "support/flow/FrontEndFixture.h"
#include "support/flow/MenuArtLayout.h"
#include "tools/menus/SampleMenuArt.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quill::test {
namespace {

using Row = COptionsMenuState::Row;
namespace keys = plat::keys;
using plat::gfx::DisplayMode;
using plat::gfx::Format;

COptionsMenuState& Options() {
  return COptionsMenuState::GetInstance();
}

const std::uint32_t kVoiceSampleEvent = kSoundEventIds[17];

// The game over the main menu on a headless system whose display modes the test sets.
class OptionsMenuTest : public FrontEndTest {
protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    renderer_.brightness = 0.5f;
    system_ = new plat::gfx::HeadlessSystem();
    services_.graphics = system_;
    game_->SetServices(services_);
  }
  void TearDown() override {
    FrontEndTest::TearDown();
    started_ = false;
    system_->Release();
  }

  void SetModes(std::vector<DisplayMode> modes) { system_->SetDisplayModes(std::move(modes)); }
  // The options file start-up reads: `record` as it stands.
  void WriteRecord(const OptionsRecord& record) {
    const auto bytes = SerializeOptionsRecord(record);
    dir_.Write("Resources/Saves/OptionsSave.bin", std::string(bytes.begin(), bytes.end()));
  }
  std::string SavedFile() const {
    std::ifstream in(dir_.Path() / "Resources/Saves/OptionsSave.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The main menu, then its "Options" row.
  void Open() {
    if (!started_) {
      Start();
    }
    CMainMenuState::GetInstance().SetSelectedRow(CMainMenuState::kOptions);
    Press(keys::Enter);
    ASSERT_EQ(game_->TopState(), &Options());
    TakePosts();
  }
  void SelectRow(std::int32_t row) {
    while (Options().SelectedRow() != row) {
      Press(keys::Down);
    }
    TakePosts();
  }
  std::string Value(std::size_t text) const { return Options().Texts()[text]->record->text; }
  std::int32_t Volume(IGameSound::Volume which) const { return sound_.GetVolume(which); }
  plat::gfx::HeadlessDevice* Device() const {
    return dynamic_cast<plat::gfx::HeadlessDevice*>(game_->Device());
  }

  plat::gfx::HeadlessSystem* system_ = nullptr;
};

TEST_F(OptionsMenuTest, EnterBuildsTheScreenFromTheCurrentSettings) {
  Open();
  EXPECT_EQ(CFrontEndFlow::GetInstance().RoleOf(&Options()), IGameFlow::Role::Options);
  EXPECT_FALSE(CMainMenuState::GetInstance().Rows()[0]->record->visible) << "the menu beneath is hidden";
  ASSERT_EQ(Options().Texts().size(), 20u);
  EXPECT_EQ(Value(0), "Video Resolution");
  EXPECT_EQ(Options().Texts()[0]->record->x, 0.06f);
  EXPECT_EQ(Options().Texts()[6]->record->x, 0.51f);
  EXPECT_EQ(Value(13), "Default");
  // The headless system's modes, the game's 1024 x 768 among them.
  EXPECT_EQ(Options().ModeNames(), (std::vector<std::string>{"640x480", "800x600", "1024x768", "1280x720",
                                                             "1280x1024", "1920x1080"}));
  EXPECT_EQ(Options().Current().resolution, 2u);
  EXPECT_EQ(Value(14), "1024x768");
  EXPECT_EQ(Value(15), "true");
  EXPECT_EQ(Value(16), "true");
  EXPECT_EQ(Value(17), "Normal") << "the renderer's own start";
  EXPECT_EQ(Value(18), "Low");
  EXPECT_EQ(Value(19), "None (Normal)");
  ASSERT_EQ(Options().Sprites().size(), 11u);
  const C2DRenderInstance& masterKnob = *Options().Sprites()[7]->record;
  EXPECT_FLOAT_EQ(masterKnob.x, 0.77f + 0.135f);
  EXPECT_EQ(masterKnob.width, 8.0f);
  EXPECT_EQ(Options().Sprites()[1]->record->width, 192.0f);
  EXPECT_EQ(Options().SelectedRow(), 0);
  Frame();
  EXPECT_EQ(Options().Texts()[0]->record->tint[0], 1.0f) << "the selected row is red";
  EXPECT_EQ(Options().Texts()[14]->record->tint[0], 1.0f);
  EXPECT_EQ(Options().Texts()[1]->record->tint[0], 0.0f);
  // Opening a second time lists the same modes in the same order.
  const auto first = Options().ModeNames();
  Press(keys::Escape);
  EXPECT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
  EXPECT_TRUE(CMainMenuState::GetInstance().Rows()[0]->record->visible);
  EXPECT_TRUE(Options().Texts().empty());
  Open();
  EXPECT_EQ(Options().ModeNames(), first);
}

struct CaseSetup {
  std::uint32_t volume = 50; // the master volume before opening
  float brightness = 0.5f;
  std::int32_t width = 1024, height = 768;
  bool noModes = false;
};

struct OptionsCase {
  const char* name;
  CaseSetup setup;
  // Rows and keys pressed on them, in order; a row of -1 keeps the selection.
  std::vector<std::pair<std::int32_t, std::uint8_t>> presses;
  // What must hold afterwards.
  std::uint32_t master;
  std::uint32_t gamma;
  std::string resolutionText;
  std::int32_t width, height;
  bool open;
};

class OptionsCases : public OptionsMenuTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsCases, KeysAndActions) {
  const OptionsCase& k = GetParam();
  if (k.setup.noModes) {
    SetModes({});
  }
  if (k.setup.width != 1024) {
    OptionsRecord r;
    r.width = static_cast<std::uint32_t>(k.setup.width);
    r.height = static_cast<std::uint32_t>(k.setup.height);
    WriteRecord(r);
  }
  Start();
  sound_.SetVolume(IGameSound::Volume::Master, static_cast<std::int32_t>(k.setup.volume));
  renderer_.brightness = k.setup.brightness;
  Open();
  for (const auto& [row, key] : k.presses) {
    if (row >= 0) {
      SelectRow(row);
    }
    Press(key);
  }
  EXPECT_EQ(game_->TopState() == &Options(), k.open);
  EXPECT_EQ(Options().Current().volumes[0], k.master);
  if (k.setup.volume <= 100) {
    EXPECT_EQ(static_cast<std::uint32_t>(Volume(IGameSound::Volume::Master)), k.master);
  }
  EXPECT_EQ(Options().Current().gamma, k.gamma);
  if (k.open) {
    EXPECT_EQ(Value(14), k.resolutionText);
  }
  EXPECT_EQ(game_->Width(), k.width);
  EXPECT_EQ(game_->Height(), k.height);
  EXPECT_FLOAT_EQ(game_->Scale2DX(), static_cast<float>(k.width) / 1024.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionsCases,
    ::testing::Values(
        OptionsCase{
            "VolumeThreeLeft", {3}, {{Row::kMasterVolume, keys::Left}}, 0, 50, "1024x768", 1024, 768, true},
        OptionsCase{
            "VolumeThreeRight", {3}, {{Row::kMasterVolume, keys::Right}}, 8, 50, "1024x768", 1024, 768, true},
        OptionsCase{"VolumeTopRight",
                    {100},
                    {{Row::kMasterVolume, keys::Right}},
                    100,
                    50,
                    "1024x768",
                    1024,
                    768,
                    true},
        OptionsCase{"GammaThirtyFive", {50, 0.35f}, {}, 50, 35, "1024x768", 1024, 768, true},
        OptionsCase{"GammaAboveRange", {50, 2.5f}, {}, 50, 100, "1024x768", 1024, 768, true},
        OptionsCase{"VolumeAboveRange", {150}, {}, 100, 50, "1024x768", 1024, 768, true},
        // "Default" switches to the first mode at once; Escape keeps what it did.
        OptionsCase{"DefaultThenEscape",
                    {3, 0.2f},
                    {{Row::kDefault, keys::Enter}, {-1, keys::Escape}},
                    100,
                    50,
                    "640x480",
                    640,
                    480,
                    false},
        // A size not listed: the row starts at it, and Accept or Cancel keep it.
        OptionsCase{"SizeNotListed", {50, 0.5f, 1000, 700}, {}, 50, 50, "1000x700", 1000, 700, true},
        OptionsCase{"SizeNotListedAccept",
                    {50, 0.5f, 1000, 700},
                    {{Row::kAccept, keys::Enter}},
                    50,
                    50,
                    "",
                    1000,
                    700,
                    false},
        OptionsCase{"SizeNotListedCancel",
                    {50, 0.5f, 1000, 700},
                    {{Row::kCancel, keys::Enter}},
                    50,
                    50,
                    "",
                    1000,
                    700,
                    false},
        // No mode listed: the current size shows and every action keeps it.
        OptionsCase{"NoModes",
                    {50, 0.5f, 1000, 700, true},
                    {{Row::kResolution, keys::Right}},
                    50,
                    50,
                    "1000x700",
                    1000,
                    700,
                    true},
        OptionsCase{"NoModesDefault",
                    {50, 0.5f, 1000, 700, true},
                    {{Row::kDefault, keys::Enter}},
                    100,
                    50,
                    "1000x700",
                    1000,
                    700,
                    true},
        OptionsCase{"NoModesAccept",
                    {50, 0.5f, 1000, 700, true},
                    {{Row::kAccept, keys::Enter}},
                    50,
                    50,
                    "",
                    1000,
                    700,
                    false},
        OptionsCase{"ResolutionWrapsBack",
                    {},
                    {{Row::kResolution, keys::Left}, {-1, keys::Left}, {-1, keys::Left}},
                    50,
                    50,
                    "1920x1080",
                    1024,
                    768,
                    true},
        OptionsCase{
            "CancelRestores",
            {20, 0.6f},
            {{Row::kMasterVolume, keys::Right}, {Row::kGamma, keys::Left}, {Row::kCancel, keys::Enter}},
            20,
            60,
            "",
            1024,
            768,
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsMenuTest, AcceptSavesTheRecordByteForByte) {
  Open();
  SelectRow(Row::kResolution);
  Press(keys::Left); // 800x600
  SelectRow(Row::kShadowQuality);
  Press(keys::Right); // High
  SelectRow(Row::kShadowBlur);
  Press(keys::Left); // None (Off)
  SelectRow(Row::kGamma);
  Press(keys::Right); // 55
  SelectRow(Row::kVoicesVolume);
  Press(keys::Left); // 45
  SelectRow(Row::kFilter);
  Press(keys::Left); // Small World
  SelectRow(Row::kVerticalSync);
  Press(keys::Right); // false
  SelectRow(Row::kAccept);
  log_.clear();
  Press(keys::Enter);
  EXPECT_NE(game_->TopState(), &Options());
  plat::ByteWriter w;
  w.U32(100).U32(50).U32(50).U32(45).I32(55).U32(800).U32(600).U8(1).U8(0).I32(3).I32(0).I32(8);
  EXPECT_EQ(SavedFile(), std::string(w.Data().begin(), w.Data().end()));
  EXPECT_EQ(renderer_.options, (std::vector<std::uint8_t>{3, 0, 8}));
  EXPECT_NE(std::find(log_.begin(), log_.end(), "renderer.RebuildTargets"), log_.end());
  EXPECT_EQ(game_->Width(), 800);
  EXPECT_FLOAT_EQ(game_->Scale2DY(), 600.0f / 768.0f);
  // Read at the next start as it was written.
  const OptionsFileContent back = ReadOptionsFile(CGame::kOptionsFile);
  EXPECT_EQ(back.reach, OptionsReach::Whole);
  EXPECT_EQ(back.record.voicesVolume, 45u);
}

// A save that cannot be written keeps the old file; the choices apply all the same.
TEST_F(OptionsMenuTest, AFailingSaveKeepsTheOldFile) {
  dir_.Write("Resources/Saves/OptionsSave.bin", "old");
  Open();
  SelectRow(Row::kFilter);
  Press(keys::Right);
  SelectRow(Row::kAccept);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 16; // for root as for anyone
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Press(keys::Enter);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(SavedFile(), "old");
  EXPECT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
  EXPECT_EQ(renderer_.options, (std::vector<std::uint8_t>{2, 1, 1}));
}

// The same save under a file-size limit, with the limit's signal left at the default the
// game starts with: the game goes on to the menu, the old file stays, and the player is
// told why. A death test runs in a fixture of its own, so all is looked at there and
// told by the exit code.
TEST_F(OptionsMenuTest, AnAcceptOverTheFileSizeLimitIsToldAndTheGameGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir_.Write("Resources/Saves/OptionsSave.bin", "old");
  Open();
  SelectRow(Row::kFilter);
  Press(keys::Right);
  SelectRow(Row::kAccept);
  plat::ClearRecordedMessageBoxes();
  EXPECT_EXIT(
      {
        if (!quill::test::LimitFileSizeOfThisProcess(16)) {
          std::_Exit(5);
        }
        Press(keys::Enter);
        if (game_->TopState() != &CMainMenuState::GetInstance()) {
          std::_Exit(2);
        }
        if (SavedFile() != "old") {
          std::_Exit(3);
        }
        const auto boxes = plat::RecordedMessageBoxes();
        if (boxes.size() != 1 || boxes[0].text.find("(File too large)") == std::string::npos) {
          std::_Exit(4);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OptionsMenuTest, DefaultThenAcceptWritesTheDefaults) {
  Open();
  SelectRow(Row::kDefault);
  Press(keys::Enter);
  SelectRow(Row::kAccept);
  Press(keys::Enter);
  OptionsRecord defaults;
  defaults.width = 640;
  defaults.height = 480;
  const auto expected = SerializeOptionsRecord(defaults);
  EXPECT_EQ(SavedFile(), std::string(expected.begin(), expected.end()));
}

TEST_F(OptionsMenuTest, DefaultThenEscapeLeavesTheFileAndTheRendererChoices) {
  OptionsRecord saved;
  saved.shadowQuality = 3;
  saved.masterVolume = 10;
  WriteRecord(saved);
  Start();
  const std::string before = SavedFile();
  Open();
  SelectRow(Row::kDefault);
  Press(keys::Enter);
  Press(keys::Escape);
  EXPECT_EQ(SavedFile(), before);
  EXPECT_EQ(renderer_.options, (std::vector<std::uint8_t>{3, 0, 0}));
  EXPECT_EQ(Volume(IGameSound::Volume::Master), 100);
  EXPECT_FLOAT_EQ(renderer_.brightness, 0.5f);
  EXPECT_FALSE(game_->IsFullScreen());
}

// Values the screen cannot show are held to range when it opens.
TEST_F(OptionsMenuTest, DamagedValuesAreHeldToRange) {
  OptionsRecord damaged;
  damaged.masterVolume = 0xFFFFFFFFu; // -1 as the sound manager keeps it
  damaged.musicVolume = 250;
  damaged.gamma = -40;
  damaged.shadowQuality = 9;
  damaged.shadowBlur = 255; // -1 as a signed byte
  damaged.screenFilter = 12;
  WriteRecord(damaged);
  Open();
  const COptionsMenuState::Values& v = Options().Current();
  EXPECT_EQ(v.volumes[0], 0u);
  EXPECT_EQ(v.volumes[1], 100u);
  EXPECT_EQ(v.gamma, static_cast<std::uint32_t>(kLowestGamma));
  EXPECT_EQ(v.shadowBlur, 0);
  EXPECT_EQ(v.filter, 8);
  EXPECT_EQ(Value(18), "None (Off)");
  EXPECT_EQ(Value(19), "Small World");
  SelectRow(Row::kFilter);
  Press(keys::Right);
  EXPECT_EQ(Value(19), "None (Normal)");
}

TEST_F(OptionsMenuTest, WindowedToggleSwitchesOnTheNextFrame) {
  Open();
  SelectRow(Row::kWindowed);
  Feed().Key(keys::Right, true);
  clock_.AdvanceNs(16'000'000);
  game_->Update();
  Feed().Key(keys::Right, false);
  EXPECT_FALSE(Options().Current().windowed);
  EXPECT_EQ(Value(16), "false");
  EXPECT_TRUE(game_->IsFullScreen()) << "the update of the same frame already follows the choice";
  Press(keys::Right);
  EXPECT_FALSE(game_->IsFullScreen());
}

// The windowed choice starts from the last drawn frame's mode.
TEST_F(OptionsMenuTest, WindowedStartsFromTheLastDrawnFrame) {
  Start();
  game_->SetDisplayMode(1024, 768, true);
  game_->Video().FrameLists().fullScreenCopy = true; // as the renderer copies it
  Open();
  EXPECT_FALSE(Options().Current().windowed);
  EXPECT_EQ(Value(16), "false");
  Frame();
  EXPECT_TRUE(game_->IsFullScreen()) << "the choice agrees with the mode: nothing switches";
  game_->Video().FrameLists().fullScreenCopy = false;
}

// A switch the device refuses is not tried again every frame: the choice falls back to
// the mode in effect, with one "D3D Error" box.
TEST_F(OptionsMenuTest, AFailingSwitchIsNotRetried) {
  Open();
  SelectRow(Row::kWindowed);
  plat::ClearRecordedMessageBoxes();
  Device()->FailNext(plat::gfx::GfxCall::Reset, plat::gfx::GfxResult::InvalidCall);
  Press(keys::Right);
  for (int i = 0; i < 5; ++i) {
    Frame();
  }
  EXPECT_TRUE(Options().Current().windowed);
  EXPECT_EQ(Value(16), "true");
  EXPECT_FALSE(game_->IsFullScreen());
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, "D3D Error");
}

// A display mode the device refuses, asked for by each way the screen changes the mode:
// the game goes on drawing at the mode in use, fitted to it, and a choice the device
// refused is neither shown as taken nor saved.
struct RefusedModeCase {
  const char* name;
  // The rows and keys pressed before the refused change, which the last press makes.
  std::vector<std::pair<std::int32_t, std::uint8_t>> presses;
  // The size in use afterwards, as the screen shows it.
  std::int32_t width, height;
  const char* shown;
  bool saved; // "Accept" wrote the file
};

void PrintTo(const RefusedModeCase& k, std::ostream* os) {
  *os << k.name;
}

class OptionsRefusedModeTest : public OptionsMenuTest,
                               public ::testing::WithParamInterface<RefusedModeCase> {};

TEST_P(OptionsRefusedModeTest, TheGameGoesOnDrawingAtTheModeInUse) {
  const RefusedModeCase& k = GetParam();
  Open();
  for (std::size_t i = 0; i < k.presses.size(); ++i) {
    const auto [row, key] = k.presses[i];
    if (row >= 0) {
      SelectRow(row);
    }
    if (i + 1 == k.presses.size()) {
      plat::ClearRecordedMessageBoxes();
      Device()->FailNext(plat::gfx::GfxCall::Reset, plat::gfx::GfxResult::InvalidCall);
    }
    Press(key);
  }
  Frame();
  const auto boxes = plat::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "D3D Error");
  EXPECT_TRUE(game_->IsDeviceReady()) << "the frame is drawn again";
  log_.clear();
  Frame();
  EXPECT_NE(std::find(log_.begin(), log_.end(), "renderer.Frame"), log_.end());
  EXPECT_EQ(game_->Width(), k.width);
  EXPECT_EQ(game_->Height(), k.height);
  EXPECT_EQ(game_->PresentParams().backBufferWidth, static_cast<std::uint32_t>(k.width));
  EXPECT_EQ(game_->PresentParams().backBufferHeight, static_cast<std::uint32_t>(k.height));
  EXPECT_FLOAT_EQ(game_->Scale2DX(), static_cast<float>(k.width) / 1024.0f);
  EXPECT_FLOAT_EQ(game_->Scale2DY(), static_cast<float>(k.height) / 768.0f);
  if (game_->TopState() == &Options()) {
    EXPECT_EQ(Value(14), k.shown);
    EXPECT_FLOAT_EQ(Options().Texts()[0]->record->size, 15.0f * static_cast<float>(k.width) / 1024.0f);
  }
  if (k.saved) {
    const OptionsFileContent saved = ReadOptionsFile(CGame::kOptionsFile);
    EXPECT_EQ(saved.record.width, static_cast<std::uint32_t>(k.width));
    EXPECT_EQ(saved.record.height, static_cast<std::uint32_t>(k.height));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OptionsRefusedModeTest,
    ::testing::Values(
        RefusedModeCase{"Accept",
                        {{Row::kResolution, keys::Left}, {Row::kAccept, keys::Enter}},
                        1024,
                        768,
                        "1024x768",
                        true},
        RefusedModeCase{"Default", {{Row::kDefault, keys::Enter}}, 1024, 768, "1024x768", false},
        RefusedModeCase{"CancelAfterDefault",
                        {{Row::kDefault, keys::Enter}, {Row::kCancel, keys::Enter}},
                        640,
                        480,
                        "640x480",
                        false},
        RefusedModeCase{"WindowedToggle", {{Row::kWindowed, keys::Right}}, 1024, 768, "1024x768", false}),
    [](const ::testing::TestParamInfo<RefusedModeCase>& info) { return std::string(info.param.name); });

TEST_F(OptionsMenuTest, VoicesSampleAtMostEveryFifthOfASecond) {
  Open();
  SelectRow(Row::kVoicesVolume);
  const auto samples = [&] {
    const auto posts = TakePosts();
    return std::count(posts.begin(), posts.end(), kVoiceSampleEvent);
  };
  Press(keys::Right);
  EXPECT_EQ(samples(), 1);
  Press(keys::Right);
  Press(keys::Left);
  EXPECT_EQ(samples(), 0);
  Frame(0.05f);
  Frame(0.05f);
  Frame(0.05f);
  Frame(0.05f);
  Press(keys::Right);
  EXPECT_EQ(samples(), 1);
}

TEST_F(OptionsMenuTest, WheelAndKeysWrapTheRows) {
  Open();
  Press(keys::Up);
  EXPECT_EQ(Options().SelectedRow(), Row::kDefault);
  Press(keys::Down);
  EXPECT_EQ(Options().SelectedRow(), 0);
  Wheel(120);
  EXPECT_EQ(Options().SelectedRow(), Row::kDefault);
  Wheel(-120);
  EXPECT_EQ(Options().SelectedRow(), 0);
}

TEST_F(OptionsMenuTest, DraggingAKnobFollowsTheMouseInsideItsBand) {
  Open();
  SelectRow(Row::kMasterVolume);
  const auto cursorHeight = static_cast<std::int32_t>(Options().Cursor().Height());
  // The master knob at 100: 0.905 of the width, its top at 0.3 of the height. Grabbed
  // left of its middle: the pointer's picture, half its 64 pixels to the right, must be
  // inside the band, which ends at 0.93.
  MoveProbeTo(static_cast<std::int32_t>(0.905f * 1024) - 12, static_cast<std::int32_t>(0.3f * 768) + 8, 768,
              cursorHeight);
  ASSERT_EQ(Options().SelectedRow(), Row::kMasterVolume);
  Feed().MouseButton(0, true);
  Frame();
  EXPECT_EQ(Options().DragMode(), 7);
  Feed().MouseMove(-69, 0); // 0.0674 of the width: half the knob's way
  Frame();
  EXPECT_EQ(Options().Current().volumes[0], 50u);
  EXPECT_EQ(Volume(IGameSound::Volume::Master), 50);
  // Out of the band [0.795, 0.93] the knob stays.
  Feed().MouseMove(-200, 0);
  Frame();
  Feed().MouseMove(-10, 0);
  Frame();
  EXPECT_EQ(Options().Current().volumes[0], 50u);
  Feed().MouseButton(0, false);
  Frame();
  EXPECT_EQ(Options().DragMode(), COptionsMenuState::kNoDrag);
}

// A volume knob at 0, grabbed at its middle and dragged 20 pixels right, follows: the
// band the pointer must be in is where its picture is drawn, half its width right of
// the mouse's own position, which at the knob's 0 lies left of the band.
struct KnobAtZeroCase {
  const char* name;
  std::int32_t row;
  float top; // the knob's top, as a fraction of the height
  IGameSound::Volume volume;
};

class OptionsKnobAtZeroTest : public OptionsMenuTest, public ::testing::WithParamInterface<KnobAtZeroCase> {};

TEST_P(OptionsKnobAtZeroTest, GrabbedAtItsMiddleItFollowsTheMouse) {
  const KnobAtZeroCase& c = GetParam();
  Open();
  SelectRow(c.row);
  const auto slider = static_cast<std::size_t>(c.row - Row::kGamma);
  while (Options().Current().volumes[slider - 1] > 0) {
    Press(keys::Left);
  }
  ASSERT_EQ(Options().Current().volumes[slider - 1], 0u);
  const auto cursorHeight = static_cast<std::int32_t>(Options().Cursor().Height());
  MoveProbeTo(static_cast<std::int32_t>(0.77f * 1024), static_cast<std::int32_t>(c.top * 768) + 16, 768,
              cursorHeight);
  ASSERT_EQ(Options().SelectedRow(), c.row);
  Feed().MouseButton(0, true);
  Frame();
  ASSERT_EQ(Options().DragMode(), 6 + (c.row - Row::kGamma)) << "grabbed";
  Feed().MouseMove(20, 0);
  Frame();
  // 20 of 1024 pixels along a travel of 0.135 of the width.
  EXPECT_EQ(Options().Current().volumes[slider - 1], 14u);
  EXPECT_EQ(Volume(c.volume), 14);
  EXPECT_FLOAT_EQ(Options().Sprites()[6 + slider]->record->x, 0.77f + 20.0f / 1024.0f);
  Feed().MouseButton(0, false);
  Frame();
}

INSTANTIATE_TEST_SUITE_P(
    Knobs, OptionsKnobAtZeroTest,
    ::testing::Values(KnobAtZeroCase{"Master", Row::kMasterVolume, 0.3f, IGameSound::Volume::Master},
                      KnobAtZeroCase{"Voices", Row::kVoicesVolume, 0.45f, IGameSound::Volume::Voices}),
    [](const auto& info) { return std::string(info.param.name); });

// A knob taken hold of where the saved options put it, let go without a move or dragged
// on to the bar's end: the setting is the knob's place read back, the value it stood for
// or the top of 100.
struct KnobHoldCase {
  const char* name;
  std::int32_t row;
  std::uint32_t saved; // the setting the options file holds
  std::int32_t move;   // pixels the mouse goes right while the knob is held
  std::uint32_t after;
};

void PrintTo(const KnobHoldCase& c, std::ostream* os) {
  *os << c.name;
}

class OptionsKnobHoldTest : public OptionsMenuTest, public ::testing::WithParamInterface<KnobHoldCase> {};

TEST_P(OptionsKnobHoldTest, TheKnobsPlaceReadsBackAsItsSetting) {
  const KnobHoldCase& c = GetParam();
  OptionsRecord saved;
  const auto slider = static_cast<std::size_t>(c.row - Row::kGamma);
  if (slider == 0) {
    saved.gamma = static_cast<std::int32_t>(c.saved);
  } else {
    std::uint32_t* const volumes[4] = {&saved.masterVolume, &saved.musicVolume, &saved.effectsVolume,
                                       &saved.voicesVolume};
    *volumes[slider - 1] = c.saved;
  }
  WriteRecord(saved);
  Open();
  SelectRow(c.row);
  const auto current = [&c, slider] {
    return slider == 0 ? Options().Current().gamma : Options().Current().volumes[slider - 1];
  };
  ASSERT_EQ(current(), c.saved);
  // Grabbed left of the knob's middle, as the pointer's picture stands half its width right
  // of the mouse; the rows' labels lie below the knob's top edge.
  constexpr float kBase[2] = {0.3f, 0.77f};
  constexpr float kTop[COptionsMenuState::kSliderCount] = {0.45f, 0.3f, 0.35f, 0.4f, 0.45f};
  const float knob = kBase[slider == 0 ? 0 : 1] + 0.135f * static_cast<float>(c.saved) / 100.0f;
  MoveProbeTo(static_cast<std::int32_t>(knob * 1024) - 12, static_cast<std::int32_t>(kTop[slider] * 768) + 8,
              768, static_cast<std::int32_t>(Options().Cursor().Height()));
  ASSERT_EQ(Options().SelectedRow(), c.row);
  Feed().MouseButton(0, true);
  Frame();
  ASSERT_EQ(Options().DragMode(), 6 + static_cast<std::int32_t>(slider)) << "grabbed";
  if (c.move != 0) {
    Feed().MouseMove(c.move, 0);
    Frame();
  }
  Feed().MouseButton(0, false);
  Frame();
  EXPECT_EQ(current(), c.after);
  if (slider != 0) {
    constexpr IGameSound::Volume kinds[4] = {IGameSound::Volume::Master, IGameSound::Volume::Music,
                                             IGameSound::Volume::Effects, IGameSound::Volume::Voices};
    EXPECT_EQ(Volume(kinds[slider - 1]), static_cast<std::int32_t>(c.after));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Knobs, OptionsKnobHoldTest,
    ::testing::Values(KnobHoldCase{"MasterAtTheTopHeld", Row::kMasterVolume, 100, 0, 100},
                      KnobHoldCase{"MasterAtHalfHeld", Row::kMasterVolume, 50, 0, 50},
                      KnobHoldCase{"MusicAt5Held", Row::kMusicVolume, 5, 0, 5},
                      KnobHoldCase{"VoicesAt55Held", Row::kVoicesVolume, 55, 0, 55},
                      KnobHoldCase{"GammaAtHalfHeld", Row::kGamma, 50, 0, 50},
                      KnobHoldCase{"GammaAtTheTopHeld", Row::kGamma, 100, 0, 100},
                      KnobHoldCase{"MasterDraggedToTheBarsEnd", Row::kMasterVolume, 50, 75, 100},
                      KnobHoldCase{"GammaDraggedToTheBarsEnd", Row::kGamma, 50, 75, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// A window size the display lists no mode of (the desktop offers its own size only):
// the resolution row starts at the size in use, and "Accept" with nothing changed keeps
// the window as it is.
TEST_F(OptionsMenuTest, TheResolutionRowStartsAtTheSizeInUseAndAcceptKeepsIt) {
  SetModes({DisplayMode{1280, 1024, 60, Format::X8R8G8B8}});
  Open();
  EXPECT_EQ(Value(14), "1024x768");
  EXPECT_EQ(Options().ModeNames(), (std::vector<std::string>{"1280x1024", "1024x768"}));
  SelectRow(Row::kAccept);
  Press(keys::Enter);
  EXPECT_NE(game_->TopState(), &Options());
  EXPECT_EQ(game_->Width(), 1024);
  EXPECT_EQ(game_->Height(), 768);
  EXPECT_EQ(game_->PresentParams().backBufferWidth, 1024u);
  EXPECT_EQ(game_->PresentParams().backBufferHeight, 768u);
  EXPECT_FLOAT_EQ(game_->Scale2DX(), 1.0f);
  const OptionsFileContent saved = ReadOptionsFile(CGame::kOptionsFile);
  EXPECT_EQ(saved.record.width, 1024u);
  EXPECT_EQ(saved.record.height, 768u);
  // The first listed mode is still a choice.
  Open();
  SelectRow(Row::kResolution);
  Press(keys::Left);
  EXPECT_EQ(Value(14), "1280x1024");
}

// A gamma saved in the options file stays what it was, however often the screen is
// opened and left: neither the picture (the renderer's brightness) nor the file that
// "Accept" writes afterwards drifts down a point at each visit.
class OptionsGammaVisitsTest : public OptionsMenuTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(OptionsGammaVisitsTest, KeepTheSavedGamma) {
  const std::int32_t gamma = GetParam();
  OptionsRecord saved;
  saved.gamma = gamma;
  WriteRecord(saved);
  Start();
  const float brightness = renderer_.brightness;
  for (int visit = 0; visit < 5; ++visit) {
    Open();
    EXPECT_EQ(Options().Current().gamma, static_cast<std::uint32_t>(gamma)) << "visit " << visit;
    Press(keys::Escape);
    ASSERT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
    EXPECT_EQ(renderer_.brightness, brightness) << "visit " << visit;
  }
  Open();
  SelectRow(Row::kAccept);
  Press(keys::Enter);
  ASSERT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
  EXPECT_EQ(ReadOptionsFile(CGame::kOptionsFile).record.gamma, gamma);
}

INSTANTIATE_TEST_SUITE_P(Saved, OptionsGammaVisitsTest, ::testing::Values(35, 45, 50, 70, 95, 100),
                         [](const auto& info) { return "Gamma" + std::to_string(info.param); });

// Gamma 0 from the file, or any gamma below the lowest, turns nothing black: start-up
// and the screen hold it to the lowest, and neither the keys nor the knob go below.
TEST_F(OptionsMenuTest, GammaStopsAtTheLowestThatKeepsTheScreensReadable) {
  OptionsRecord dark;
  dark.gamma = 0;
  WriteRecord(dark);
  Open();
  EXPECT_FLOAT_EQ(renderer_.brightness, kLowestGamma / 100.0f);
  EXPECT_EQ(Options().Current().gamma, static_cast<std::uint32_t>(kLowestGamma));
  SelectRow(Row::kGamma);
  Press(keys::Left);
  EXPECT_EQ(Options().Current().gamma, static_cast<std::uint32_t>(kLowestGamma));
  Press(keys::Right);
  EXPECT_EQ(Options().Current().gamma, static_cast<std::uint32_t>(kLowestGamma) + 5);
  // Grabbed and dragged far left: the knob stops at the lowest.
  const auto cursorHeight = static_cast<std::int32_t>(Options().Cursor().Height());
  const float knob = 0.3f + 0.135f * static_cast<float>(kLowestGamma + 5) / 100.0f;
  // Its top at 0.45 of the height: a few pixels down, above the next label's row.
  MoveProbeTo(static_cast<std::int32_t>(knob * 1024), static_cast<std::int32_t>(0.45f * 768) + 4, 768,
              cursorHeight);
  ASSERT_EQ(Options().SelectedRow(), Row::kGamma);
  Feed().MouseButton(0, true);
  Frame();
  ASSERT_EQ(Options().DragMode(), 6);
  Feed().MouseMove(-30, 0);
  Frame();
  Feed().MouseButton(0, false);
  Frame();
  EXPECT_EQ(Options().Current().gamma, static_cast<std::uint32_t>(kLowestGamma));
  EXPECT_FLOAT_EQ(renderer_.brightness, kLowestGamma / 100.0f);
  SelectRow(Row::kAccept);
  Press(keys::Enter);
  EXPECT_EQ(ReadOptionsFile(CGame::kOptionsFile).record.gamma, kLowestGamma);
}

// "Accept" in a save folder nobody can write: the choices apply for the session, the old
// file stays, and the player is told once, with the file and why.
TEST_F(OptionsMenuTest, AReadOnlySaveFolderSaysOnceThatTheOptionsCannotBeSaved) {
  OptionsRecord saved;
  saved.screenFilter = 2;
  WriteRecord(saved);
  Open();
  plat::ClearRecordedMessageBoxes();
  {
    const ScopedReadOnlyFolder readOnly(dir_.Path() / "Resources/Saves");
    SelectRow(Row::kFilter);
    Press(keys::Right);
    SelectRow(Row::kAccept);
    Press(keys::Enter);
    EXPECT_EQ(renderer_.options, (std::vector<std::uint8_t>{0, 0, 3})) << "applied all the same";
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
    const std::string said = plat::RecordedMessageBoxes()[0].text;
    EXPECT_NE(said.find("cannot be saved"), std::string::npos) << said;
    EXPECT_NE(said.find("\"../Resources/Saves/OptionsSave.bin\""), std::string::npos) << said;
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    Open();
    SelectRow(Row::kAccept);
    Press(keys::Enter);
    EXPECT_EQ(plat::RecordedMessageBoxes().size(), 1u) << "said once";
  }
  EXPECT_EQ(ReadOptionsFile(CGame::kOptionsFile).record, saved);
}

// The pointer over a label selects its row; each change of row posts the move sound
// once, however long the pointer moves about on the new row.
TEST_F(OptionsMenuTest, HoverSelectsRowsWithTheMoveSoundOncePerChange) {
  Open();
  const auto cursorHeight = static_cast<std::int32_t>(Options().Cursor().Height());
  const auto moves = [&] {
    const auto posts = TakePosts();
    return std::count(posts.begin(), posts.end(), kMoveEvent);
  };
  const auto hover = [&](float x, float y) {
    for (int wiggle = 0; wiggle < 3; ++wiggle) {
      MoveProbeTo(static_cast<std::int32_t>(x * 1024) + wiggle, static_cast<std::int32_t>(y * 768) + 5, 768,
                  cursorHeight);
    }
  };
  // "Cancel" at (0.23, 0.8): its band runs a quarter of the width either side.
  hover(0.2f, 0.8f);
  EXPECT_EQ(Options().SelectedRow(), Row::kCancel);
  moves();
  hover(0.3f, 0.85f);
  EXPECT_EQ(Options().SelectedRow(), Row::kDefault);
  EXPECT_EQ(moves(), 1);
  // "Music" at (0.51, 0.37), its band to the right of the label.
  hover(0.8f, 0.37f);
  EXPECT_EQ(Options().SelectedRow(), Row::kMusicVolume);
  EXPECT_EQ(moves(), 1);
  // Off every row the selection stays.
  hover(0.95f, 0.1f);
  EXPECT_EQ(Options().SelectedRow(), Row::kMusicVolume);
  EXPECT_EQ(moves(), 0);
}

// The tutorial's map view as the options screen sees it: on, with the volumes it saved.
class MapViewPlayStates final : public IPlayStates {
public:
  IGameState* PlayStateAt(std::int32_t, std::int32_t) override { return nullptr; }
  IGameState* TutorialState() override { return nullptr; }
  bool MapViewVolumes(std::int32_t& effects, std::int32_t& voices) const override {
    effects = 35;
    voices = 65;
    return true;
  }
};

TEST_F(OptionsMenuTest, OverTheMapViewTheSavedVolumesAreTheOnesKept) {
  MapViewPlayStates mapView;
  FrontEndWorld world = CFrontEndFlow::GetInstance().World();
  world.play = &mapView;
  CFrontEndFlow::GetInstance().SetWorld(world);
  Start();
  // The map view silenced these two.
  sound_.SetVolume(IGameSound::Volume::Effects, 0);
  sound_.SetVolume(IGameSound::Volume::Voices, 0);
  Open();
  EXPECT_EQ(Options().Current().volumes[2], 35u);
  EXPECT_EQ(Options().Current().volumes[3], 65u);
  SelectRow(Row::kAccept);
  Press(keys::Enter);
  const OptionsFileContent saved = ReadOptionsFile(CGame::kOptionsFile);
  EXPECT_EQ(saved.record.effectsVolume, 35u);
  EXPECT_EQ(saved.record.voicesVolume, 65u);
}

// "Default" keeps the screen open at the first mode: its texts, sliders and pointer are
// fitted to the new 2D scale.
// A display that lists a mode no window can have (a side of 0, or one past what a
// signed size holds) and the player picks it: the switch is refused as one the device
// refuses is, and the game goes on drawing at the size in use, fitted to it, with the
// menu beneath fitted to it too. Taken as a switch made, it left the game's size and the
// screens' scale at 0 while the device stayed at its own, and the menus, fitted to 0 and
// then back, were sized at NaN.
struct UnusableModeCase {
  const char* name;
  DisplayMode mode;
};

void PrintTo(const UnusableModeCase& k, std::ostream* os) {
  *os << k.name;
}

class OptionsUnusableModeTest : public OptionsMenuTest,
                                public ::testing::WithParamInterface<UnusableModeCase> {};

TEST_P(OptionsUnusableModeTest, IsRefusedAndTheGameGoesOnAtTheSizeInUse) {
  SetModes({GetParam().mode, DisplayMode{1024, 768, 60, Format::X8R8G8B8}});
  Open();
  const float rowSize = CMainMenuState::GetInstance().Rows()[0]->record->size;
  // "Default" picks the first mode listed.
  SelectRow(Row::kDefault);
  Press(keys::Enter);
  EXPECT_EQ(Value(14), "1024x768");
  SelectRow(Row::kAccept);
  Press(keys::Enter);
  ASSERT_NE(game_->TopState(), &Options());
  Frame();
  EXPECT_TRUE(game_->IsDeviceReady());
  EXPECT_EQ(game_->Width(), 1024);
  EXPECT_EQ(game_->Height(), 768);
  EXPECT_EQ(game_->PresentParams().backBufferWidth, 1024u);
  EXPECT_EQ(game_->PresentParams().backBufferHeight, 768u);
  EXPECT_FLOAT_EQ(game_->Scale2DX(), 1.0f);
  EXPECT_FLOAT_EQ(game_->Scale2DY(), 1.0f);
  EXPECT_FLOAT_EQ(CMainMenuState::GetInstance().LayoutScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(CMainMenuState::GetInstance().Rows()[0]->record->size, rowSize);
  const OptionsFileContent saved = ReadOptionsFile(CGame::kOptionsFile);
  EXPECT_EQ(saved.record.width, 1024u);
  EXPECT_EQ(saved.record.height, 768u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OptionsUnusableModeTest,
    ::testing::Values(UnusableModeCase{"NoWidth", {0, 768, 60, Format::X8R8G8B8}},
                      UnusableModeCase{"NoHeight", {1024, 0, 60, Format::X8R8G8B8}},
                      UnusableModeCase{"NoSize", {0, 0, 60, Format::X8R8G8B8}},
                      UnusableModeCase{"WidthPastASignedSize", {0x80000000u, 768, 60, Format::X8R8G8B8}}),
    [](const ::testing::TestParamInfo<UnusableModeCase>& info) { return std::string(info.param.name); });

TEST_F(OptionsMenuTest, DefaultFitsTheScreenToTheFirstMode) {
  Open();
  EXPECT_FLOAT_EQ(Options().Texts()[0]->record->size, 15.0f);
  const float cursorWidth = Options().Cursor().Width();
  SelectRow(Row::kDefault);
  Press(keys::Enter);
  const float scale = 640.0f / 1024.0f;
  EXPECT_FLOAT_EQ(game_->Scale2DX(), scale);
  EXPECT_FLOAT_EQ(game_->Scale2DY(), 480.0f / 768.0f);
  EXPECT_FLOAT_EQ(Options().Texts()[0]->record->size, 15.0f * scale);
  EXPECT_FLOAT_EQ(Options().Texts()[19]->record->spacing, 7.0f * 480.0f / 768.0f);
  EXPECT_FLOAT_EQ(Options().Sprites()[1]->record->width, 192.0f * scale);
  EXPECT_FLOAT_EQ(Options().Cursor().Width(), cursorWidth * scale);
  EXPECT_EQ(game_->PresentParams().backBufferWidth, 640u);
  Press(keys::Escape);
  EXPECT_FLOAT_EQ(CMainMenuState::GetInstance().LayoutScaleX(), scale) << "the menu beneath is fitted again";
}

TEST_F(OptionsMenuTest, AClickActsOnTheSelectedRow) {
  Open();
  SelectRow(Row::kShadowQuality);
  Click();
  EXPECT_EQ(Value(17), "High");
  SelectRow(Row::kCancel);
  Click();
  EXPECT_EQ(game_->TopState(), &CMainMenuState::GetInstance());
}

class OptionsOverSampleArt : public OptionsMenuTest, public ::testing::WithParamInterface<CaseSetup> {
protected:
  // The screen opened at the case's size over the sample tree's art, its texts in the
  // sample tree's own face, not the fixture's.
  void OpenOverSampleArt() {
    std::string error;
    ASSERT_TRUE(WriteOnceAndCopy(::tools::WriteSampleMenuArt, dir_.Path(), error)) << error;
    for (const char* file : {"Duality-Regular.bff", "Duality-Regular.tga"}) {
      std::filesystem::copy_file(dir_.Path() / "Resources/Fonts" / file,
                                 dir_.Path() / "resources/fonts" / file,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    OptionsRecord record;
    record.width = static_cast<std::uint32_t>(GetParam().width);
    record.height = static_cast<std::uint32_t>(GetParam().height);
    WriteRecord(record);
    Open();
    ASSERT_EQ(game_->Width(), GetParam().width);
  }
  // The rows with a value, and the value's text (after the fourteen labels).
  static constexpr std::pair<std::int32_t, std::size_t> kRowsWithValues[] = {
      {Row::kResolution, 14},    {Row::kVerticalSync, 15}, {Row::kWindowed, 16},
      {Row::kShadowQuality, 17}, {Row::kShadowBlur, 18},   {Row::kFilter, 19}};
};

// The sample tree's options background, stretched over the screen, shows its title
// where no row, value or slider is drawn over it.
TEST_P(OptionsOverSampleArt, TheBackgroundsTitleStandsClearOfTheRows) {
  ASSERT_NO_FATAL_FAILURE(OpenOverSampleArt());
  const CaseSetup& screen = GetParam();
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);

  const ScreenBox title =
      PictureInkInside(dir_.Path() / "Resources/Textures/QMR_Options_BG.tga", {0.0f, 0.0f, w, h});
  ASSERT_FALSE(title.Empty()) << "the background has a title";
  const CFontRecord face = ReadFontFile(dir_.Path() / "Resources/Fonts/Duality-Regular.bff");
  for (const COptionsMenuLabelText* const text : Options().Texts()) {
    const CBitTextRecord& r = *text->record;
    ASSERT_NE(CVideoManager::GetInstance().GetFont(r.font), nullptr) << r.text;
    const ScreenBox drawn = DrawnText(r, face, w, h);
    EXPECT_FALSE(drawn.Meets(title)) << '"' << r.text << "\" at " << Describe(drawn) << ", the title at "
                                     << Describe(title);
  }
  for (std::size_t i = 1; i < Options().Sprites().size(); ++i) {
    const ScreenBox drawn = DrawnSprite(*Options().Sprites()[i]->record, w, h);
    EXPECT_FALSE(drawn.Meets(title)) << "sprite " << i << " at " << Describe(drawn) << ", the title at "
                                     << Describe(title);
  }
}

// In the sample tree's face, each row's label ends before its value begins, and each
// value ends inside the background's frame, whatever value the row shows.
TEST_P(OptionsOverSampleArt, EachLabelEndsBeforeItsValueAndEachValueInsideTheFrame) {
  ASSERT_NO_FATAL_FAILURE(OpenOverSampleArt());
  const CaseSetup& screen = GetParam();
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const FontPage page = LoadFontPage(dir_.Path() / "Resources/Fonts/Duality-Regular.tga");
  const CFontRecord face = ReadFontFile(dir_.Path() / "Resources/Fonts/Duality-Regular.bff");
  const ScreenBox inside =
      PictureInsideBorder(dir_.Path() / "Resources/Textures/QMR_Options_BG.tga", {0.0f, 0.0f, w, h});
  ASSERT_FALSE(inside.Empty());

  for (const auto& [row, valueText] : kRowsWithValues) {
    SelectRow(row);
    // Every value of the row: no row offers more than nine.
    for (int step = 0; step < 9; ++step) {
      const CBitTextRecord& label = *Options().Texts()[static_cast<std::size_t>(row)]->record;
      const CBitTextRecord& value = *Options().Texts()[valueText]->record;
      const ScreenBox labelInk = DrawnInk(label, face, page, w, h);
      const ScreenBox valueInk = DrawnInk(value, face, page, w, h);
      EXPECT_LE(labelInk.right + label.spacing, valueInk.left)
          << '"' << label.text << "\" ends at " << labelInk.right << ", \"" << value.text << "\" begins at "
          << valueInk.left;
      EXPECT_LE(valueInk.right, inside.right)
          << '"' << value.text << "\" ends at " << valueInk.right << ", the frame at " << inside.right;
      Press(keys::Right);
    }
  }
}

// The screen writes its rows in black (the selected one in red), so the sample tree's
// background, stretched over the screen, is light under every label and every value a
// row shows.
TEST_P(OptionsOverSampleArt, EveryLabelAndValueStandsOnALightGround) {
  ASSERT_NO_FATAL_FAILURE(OpenOverSampleArt());
  const CaseSetup& screen = GetParam();
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const std::filesystem::path background = dir_.Path() / "Resources/Textures/QMR_Options_BG.tga";
  const FontPage page = LoadFontPage(dir_.Path() / "Resources/Fonts/Duality-Regular.tga");
  const CFontRecord face = ReadFontFile(dir_.Path() / "Resources/Fonts/Duality-Regular.bff");
  const auto expectLight = [&](const CBitTextRecord& r) {
    const ScreenBox drawn = DrawnInk(r, face, page, w, h);
    if (drawn.Empty()) {
      return;
    }
    const GroundUnder ground = PictureUnder(background, {0.0f, 0.0f, w, h}, drawn);
    EXPECT_GE(ContrastWithBlack(ground.leastLuminance), 4.5f)
        << '"' << r.text << "\" at " << Describe(drawn) << " lies partly on a dark ground";
  };
  for (const COptionsMenuLabelText* const text : Options().Texts()) {
    expectLight(*text->record);
  }
  // Every value of the rows whose value changes: no row offers more than nine.
  for (const auto& [row, valueText] : kRowsWithValues) {
    SelectRow(row);
    for (int step = 0; step < 9; ++step) {
      expectLight(*Options().Texts()[valueText]->record);
      Press(keys::Right);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, OptionsOverSampleArt,
                         ::testing::Values(CaseSetup{50, 0.5f, 1024, 768}, CaseSetup{50, 0.5f, 1280, 1024}),
                         [](const auto& info) {
                           return "At" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

} // namespace
} // namespace quill::test
