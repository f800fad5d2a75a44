/*
 * Runs the options screen as a game state that edits one set of pending values. Enter reads the
 * current settings into values_, builds texts and sprites in a fixed index order and keeps a copy
 * in snapshot_. Input turns mouse, wheel and keys into a selected row, a changed value or a slider
 * drag; Update then applies the gamma and the windowed choice and colours the rows. Volumes are
 * stored as they change, while shadows and filter reach the renderer only through Accept, which
 * also writes the options file. Accept, Cancel and Default alike switch to the chosen screen size
 * and rescale the layout.
 */
#include "flow/states/COptionsMenuState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CGame.h"
#include "engine/core/OptionsRecord.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/input/CDIMouse.h"
#include "engine/render/C2DRenderInstance.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/IGameRenderer.h"
#include "engine/sound/CSoundManager.h"
#include "engine/ui2d/C2DObject.h"
#include "flow/menus/CMenuSprite.h"
#include "flow/menus/COptionsMenuBG.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CFrontEndFlow.h"
#include "flow/states/IPlayStates.h"
#include "flow/states/SaveFailureNotice.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/input/InputRecord.h"
#include "platform/input/KeyCodes.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int32_t kChangeSound = 0;
constexpr std::int32_t kBackSound = 2;
constexpr std::int32_t kMoveSound = 3;
constexpr std::int32_t kLastRow = COptionsMenuState::kRowCount - 1;
// The value texts follow the 14 row labels in texts_: entries 14 to 18 belong to rows 0 to 4, and
// entry 19 to the filter. A new row or value text shifts these indexes.
constexpr std::size_t kValueTextBase = 14;
constexpr std::size_t kFilterText = 19;
// sprites_ holds the background at 0, the five bars at 1 to 5 and the five knobs at 6 to 10, so
// slider s has its knob at 6 + s.
constexpr std::size_t kKnobBase = 6;
// The height of a row's mouse area before scaling; RowRect uses it instead of the size held in the
// text's record.
constexpr float kLabelSize = 15.0f;

struct Place {
  float x;
  float y;
};
constexpr const char* kLabels[COptionsMenuState::kRowCount] = {
    "Video Resolution", "V-Sync", "Windowed",      "Shadow Quality", "Shadow Blur", "Gamma",
    "Master Volume",    "Music",  "Sound Effects", "Voices",         "Filter",      "Accept",
    "Cancel",           "Default"};
constexpr Place kLabelAt[COptionsMenuState::kRowCount] = {
    {0.06f, 0.32f}, {0.06f, 0.37f}, {0.06f, 0.42f}, {0.06f, 0.47f}, {0.06f, 0.52f},
    {0.06f, 0.57f}, {0.51f, 0.32f}, {0.51f, 0.37f}, {0.51f, 0.42f}, {0.51f, 0.47f},
    {0.51f, 0.66f}, {0.23f, 0.75f}, {0.23f, 0.8f},  {0.23f, 0.85f}};
// The value texts of rows 0 to 4, then of the filter.
constexpr Place kValueAt[6] = {{0.32f, 0.32f}, {0.32f, 0.37f}, {0.32f, 0.42f},
                               {0.32f, 0.47f}, {0.32f, 0.52f}, {0.77f, 0.66f}};
// Gamma, then the four volumes.
constexpr Place kBarAt[COptionsMenuState::kSliderCount] = {
    {0.37f, -0.45f}, {0.84f, -0.7f}, {0.84f, -0.65f}, {0.84f, -0.6f}, {0.84f, -0.55f}};
constexpr float kKnobTop[COptionsMenuState::kSliderCount] = {0.45f, 0.3f, 0.35f, 0.4f, 0.45f};
// The left ends of the knobs' travel, as fractions of the screen width: a knob stands here at
// value 0 and kKnobTravel further right at 100.
constexpr float kGammaBase = 0.3f;
constexpr float kVolumeBase = 0.77f;
// Where the pointer may be while a knob follows it, as fractions of the screen width.
constexpr float kGammaBand[2] = {0.325f, 0.46f};
constexpr float kVolumeBand[2] = {0.795f, 0.93f};
// A knob's place, kept as a float, reads back a hair below the setting it was put at
// (100, the bar's end, came back as 99.99999): cut to a whole number it lost a point
// each time the knob was only taken hold of, and no drag reached the top. The slack is
// a thousandth of a point, far less than a pixel of the bar.
constexpr double kReadBackSlack = 1e-3;

constexpr const char* kShadowNames[COptionsMenuState::kShadowNameCount] = {"None (Off)", "Low", "Normal",
                                                                           "High", "Extreme"};
constexpr const char* kFilterNames[COptionsMenuState::kFilterNameCount] = {
    "None (Normal)", "Pen and Ink", "Outlines",    "Black / White", "Fish Eye",
    "Normals",       "Depth",       "World Shift", "Small World"};

constexpr float kHighlight[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float kPlain[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// In the order of values_.volumes, so one index serves both. Slider s, counted from gamma at 0,
// goes with volume s - 1.
constexpr IGameSound::Volume kVolumeKinds[4] = {IGameSound::Volume::Master, IGameSound::Volume::Music,
                                                IGameSound::Volume::Effects, IGameSound::Volume::Voices};

float SliderBase(std::size_t slider) {
  return slider == 0 ? kGammaBase : kVolumeBase;
}

// Takes 64 bits so that signed settings and unsigned values both fit before they are compared: -5
// gives 0 and 250 gives 100.
std::uint32_t Clamp100(std::int64_t value) {
  return value < 0 ? 0u : value > 100 ? 100u : static_cast<std::uint32_t>(value);
}

// Needs a count of at least 1, since the top result is count - 1. With five names, -3 gives 0 and
// 9 gives 4.
std::int32_t ClampIndex(std::int32_t value, std::int32_t count) {
  return value < 0 ? 0 : value >= count ? count - 1 : value;
}

IGameRenderer* Renderer() {
  return GameServices::Installed().renderer;
}

void SetColour(COptionsMenuLabelText* text, const float* colour) {
  if (text != nullptr) {
    text->SetColour(colour[0], colour[1], colour[2], colour[3]);
  }
}

void SetText(COptionsMenuLabelText* text, const std::string& value) {
  if (text != nullptr) {
    text->SetText(value.c_str());
  }
}

const char* Bool(bool value) {
  return value ? "true" : "false";
}

std::string SizeName(std::uint32_t width, std::uint32_t height) {
  // Two ints of at most 11 characters, the x between them and the terminator take 24 characters,
  // so no size is cut short.
  char name[25];
  std::snprintf(name, sizeof(name), "%ix%i", static_cast<int>(width), static_cast<int>(height));
  return name;
}

} // namespace

// One instance serves all visits. Its values and mode lists outlive a visit, and Enter fills them
// anew at the start of the next.
COptionsMenuState& COptionsMenuState::GetInstance() {
  static COptionsMenuState state;
  return state;
}

// Without a mode list the size in use stands in for the choice. An index past the list falls back
// to the first mode; height and name follow the same rule, so the three agree as long as their
// lists have equal lengths.
std::uint32_t COptionsMenuState::ChosenWidth() const {
  if (modeWidths_.empty()) {
    return static_cast<std::uint32_t>(CGame::GetInstance()->Width());
  }
  return modeWidths_[values_.resolution < modeWidths_.size() ? values_.resolution : 0];
}

std::uint32_t COptionsMenuState::ChosenHeight() const {
  if (modeHeights_.empty()) {
    return static_cast<std::uint32_t>(CGame::GetInstance()->Height());
  }
  return modeHeights_[values_.resolution < modeHeights_.size() ? values_.resolution : 0];
}

std::string COptionsMenuState::ResolutionName() const {
  if (modeNames_.empty()) {
    return SizeName(ChosenWidth(), ChosenHeight());
  }
  return modeNames_[values_.resolution < modeNames_.size() ? values_.resolution : 0];
}

// Fills values_ from the sound manager, the renderer and the last drawn frame. The resolution is
// only set to a placeholder here, so ListDisplayModes has to run afterwards to point it at the
// size in use.
void COptionsMenuState::TakeCurrentValues() {
  const CGame* const game = CGame::GetInstance();
  if (const CSoundManager* const sound = MenuSoundManager()) {
    for (std::size_t i = 0; i < 4; ++i) {
      values_.volumes[i] = Clamp100(sound->GetVolume(kVolumeKinds[i]));
    }
  }
  // Over the tutorial's map view the sound manager holds its silenced volumes: the
  // player's own are the ones the view saved, and those are what "Accept" keeps.
  std::int32_t effects = 0;
  std::int32_t voices = 0;
  const IPlayStates* const play = CFrontEndFlow::GetInstance().World().play;
  if (play != nullptr && play->MapViewVolumes(effects, voices)) {
    values_.volumes[2] = Clamp100(effects);
    values_.volumes[3] = Clamp100(voices);
  }
  // These stand when there is no renderer to ask: shadow quality "Normal", shadow blur "Low", no
  // filter, and a brightness that becomes gamma 50.
  std::uint8_t quality = 2;
  std::uint8_t blur = 1;
  std::uint8_t filter = 0;
  float brightness = 0.5f;
  if (const IGameRenderer* const renderer = Renderer()) {
    brightness = renderer->Brightness();
    renderer->GetGraphicsOptions(quality, blur, filter);
  }
  // What a damaged file or the renderer's bytes hold is held to what the screen can
  // show: nothing indexes past a list.
  // The brightness is a whole gamma over 100, kept as a float: 0.35 is a hair below it.
  // Cut to a whole number it read back as 34, and since the screen puts its gamma back
  // into the renderer, each visit darkened the game by a point (45 went down to 43).
  // The nearest whole number is the gamma it was made from.
  const double percent = std::round(static_cast<double>(brightness) * 100.0);
  // The limits are compared as doubles before the cast, so a huge brightness never reaches the
  // integer conversion. A NaN fails both comparisons and counts as 0 before ClampGamma sees it.
  values_.gamma = static_cast<std::uint32_t>(ClampGamma(percent >= 100.0 ? 100
                                                        : percent > 0.0  ? static_cast<std::int64_t>(percent)
                                                                         : 0));
  // As the last drawn frame had it: a switch not yet drawn is the next Update's to see.
  values_.windowed = !game->Video().FrameLists().fullScreenCopy;
  values_.verticalSync = true;
  values_.resolution = 0;
  // Read as a signed byte, a value from 128 up turns negative and becomes the first name: 200
  // reads as -56 and gives 0. A 9 is held to the last of the five shadow names, index 4.
  values_.shadowQuality = ClampIndex(static_cast<std::int8_t>(quality), kShadowNameCount);
  values_.shadowBlur = ClampIndex(static_cast<std::int8_t>(blur), kShadowNameCount);
  values_.filter = ClampIndex(static_cast<std::int8_t>(filter), kFilterNameCount);
  // PlayVoiceSample waits for a timer below zero, so no sample can sound until an Update has taken
  // some frame time off it.
  voiceTimer_ = 0.0f;
}

// Rebuilds three parallel lists of names, widths and heights, which share the index
// values_.resolution and must grow together. With no graphics system they stay empty, and the
// Chosen functions then answer with the game's own size.
void COptionsMenuState::ListDisplayModes() {
  modeNames_.clear();
  modeWidths_.clear();
  modeHeights_.clear();
  const CGame* const game = CGame::GetInstance();
  plat::gfx::GfxSystem* const system = game->GraphicsSystem();
  if (system == nullptr) {
    return;
  }
  const std::uint32_t count = system->GetAdapterModeCount(0, plat::gfx::Format::X8R8G8B8);
  bool inUseListed = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    plat::gfx::DisplayMode mode;
    // A mode that cannot be read is left out, so list positions may differ from the adapter's own
    // numbers.
    if (plat::gfx::Failed(system->EnumAdapterModes(0, plat::gfx::Format::X8R8G8B8, i, &mode))) {
      continue;
    }
    if (static_cast<std::int64_t>(mode.width) == game->Width() &&
        static_cast<std::int64_t>(mode.height) == game->Height()) {
      // The entry about to be added gets this index, which is why it is taken before the push.
      // When a size is listed more than once, the last match is the one selected.
      values_.resolution = static_cast<std::uint32_t>(modeNames_.size());
      inUseListed = true;
    }
    modeNames_.push_back(SizeName(mode.width, mode.height));
    modeWidths_.push_back(mode.width);
    modeHeights_.push_back(mode.height);
  }
  // A window the display lists no mode of (a desktop offers its own size only, say):
  // the row still starts at the size in use, or "Accept" with nothing changed would
  // resize the window to the first mode listed.
  if (!inUseListed && IsUsableScreenSize(game->Width(), game->Height())) {
    values_.resolution = static_cast<std::uint32_t>(modeNames_.size());
    modeNames_.push_back(
        SizeName(static_cast<std::uint32_t>(game->Width()), static_cast<std::uint32_t>(game->Height())));
    modeWidths_.push_back(static_cast<std::uint32_t>(game->Width()));
    modeHeights_.push_back(static_cast<std::uint32_t>(game->Height()));
  }
}

// Appends the value texts after the labels, in the order of kValueAt. It must run once the labels
// are in texts_ and the mode lists are filled, as the first text names the chosen size.
void COptionsMenuState::CreateValueTexts() {
  const std::string values[6] = {ResolutionName(),
                                 Bool(values_.verticalSync),
                                 Bool(values_.windowed),
                                 kShadowNames[values_.shadowQuality],
                                 kShadowNames[values_.shadowBlur],
                                 kFilterNames[values_.filter]};
  for (std::size_t i = 0; i < 6; ++i) {
    texts_.push_back(
        PoolNew<COptionsMenuLabelText>(values[i].c_str(), kValueAt[i].x, kValueAt[i].y, 0.0f, 0.0f));
  }
}

// Appends background, bars and knobs in the order kKnobBase counts on. An object that could not be
// made is still pushed as null, so the entries after it keep their indexes.
void COptionsMenuState::CreateSprites() {
  sprites_.push_back(PoolNew<COptionsMenuBG>());
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    C2DObject* const bar =
        PoolNew<C2DObject>("#zv_2D_SliderBar_PH.tga", kBarAt[i].x, kBarAt[i].y, 192.0f, 32.0f);
    if (bar != nullptr && bar->record != nullptr) {
      bar->record->layer = 0;
    }
    sprites_.push_back(bar);
  }
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    // The knob starts at the left end of its travel; the PlaceKnob loop below moves it to its
    // value once all the knobs are in sprites_.
    C2DObject* const knob =
        PoolNew<C2DObject>("#zv_2D_Slider_PH.tga", SliderBase(i), kBarAt[i].y, 8.0f, 32.0f);
    if (knob != nullptr && knob->record != nullptr) {
      knob->record->layer = 0;
    }
    sprites_.push_back(knob);
  }
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    PlaceKnob(i);
  }
}

// Appends to texts_ and sprites_ without clearing them, so it relies on Exit having emptied them
// after the previous visit; otherwise the fixed indexes would point at old objects.
void COptionsMenuState::Enter() {
  for (std::int32_t row = 0; row < kRowCount; ++row) {
    texts_.push_back(
        PoolNew<COptionsMenuLabelText>(kLabels[row], kLabelAt[row].x, kLabelAt[row].y, 0.0f, 0.0f));
  }
  // The order matters: the values come first, then the mode list that corrects the resolution,
  // then the texts and sprites that show both.
  TakeCurrentValues();
  ListDisplayModes();
  CreateValueTexts();
  cursor_.SetVisible(true);
  CreateSprites();
  // Taken after ListDisplayModes, so that Cancel returns to the index of the size in use and not
  // to the placeholder 0.
  snapshot_ = values_;
  dragMode_ = kNoDrag;
  hover_.selected = 0;
  const CGame* const game = CGame::GetInstance();
  // The objects were made at their unscaled sizes, so this first scaling has to wait until all of
  // them exist.
  ScaleLayout(game->Scale2DX(), game->Scale2DY(), false);
  mouseIdle_ = true;
  hover_.latch = true;
  hover_.previous = hover_.selected;
}

// Multiplies the sizes by the 2D scale, or divides them to undo it; the division must use the same
// factors as the last multiplication. At a scale of 1.25 a knob 8 wide becomes 10, and dividing
// brings back 8. Widths and text sizes follow x, heights and text spacing follow y.
void COptionsMenuState::ScaleLayout(float x, float y, bool divide) {
  const auto apply = [divide](float value, float scale) { return divide ? value / scale : value * scale; };
  for (COptionsMenuLabelText* const text : texts_) {
    if (text != nullptr && text->record != nullptr) {
      text->record->size = apply(text->record->size, x);
      text->record->spacing = apply(text->record->spacing, y);
    }
  }
  // Starts at 1 because entry 0, the background, keeps its own size.
  for (std::size_t i = 1; i < sprites_.size(); ++i) {
    IMenuObject* const sprite = sprites_[i];
    if (sprite != nullptr && sprite->record != nullptr) {
      sprite->record->width = apply(sprite->record->width, x);
      sprite->record->height = apply(sprite->record->height, y);
    }
  }
  cursor_.SetSize(apply(cursor_.Width(), x), apply(cursor_.Height(), y));
}

// Takes the old scale off, sets the one for the chosen size, then puts that on. Dividing must come
// before SetScale2D, while the game still holds the factors the sizes were multiplied by. The
// layout is drawn up for 1024 by 768, so 1280 by 960 gives 1.25 both ways.
void COptionsMenuState::ApplyScreenScale() {
  CGame* const game = CGame::GetInstance();
  ScaleLayout(game->Scale2DX(), game->Scale2DY(), true);
  game->SetScale2D(static_cast<float>(ChosenWidth()) / 1024.0f, static_cast<float>(ChosenHeight()) / 768.0f);
  ScaleLayout(game->Scale2DX(), game->Scale2DY(), false);
}

// Derives the knob's position from its value: 0 puts it at the slider's base, 50 halfway along the
// travel and 100 at the end. knobX_ is set even when the sprite is missing, because a drag
// continues from there.
void COptionsMenuState::PlaceKnob(std::size_t slider) {
  const std::uint32_t value = slider == 0 ? values_.gamma : values_.volumes[slider - 1];
  knobX_[slider] = SliderBase(slider) + kKnobTravel * static_cast<float>(value) / 100.0f;
  IMenuObject* const knob = kKnobBase + slider < sprites_.size() ? sprites_[kKnobBase + slider] : nullptr;
  if (knob != nullptr && knob->record != nullptr) {
    knob->record->x = knobX_[slider];
  }
}

// Writes values_ back into the value texts and knobs after a change. The strings must keep the
// order CreateValueTexts used, as they are matched by position.
void COptionsMenuState::ShowValues() {
  const std::string values[6] = {ResolutionName(),
                                 Bool(values_.verticalSync),
                                 Bool(values_.windowed),
                                 kShadowNames[values_.shadowQuality],
                                 kShadowNames[values_.shadowBlur],
                                 kFilterNames[values_.filter]};
  for (std::size_t i = 0; i < 6 && kValueTextBase + i < texts_.size(); ++i) {
    SetText(texts_[kValueTextBase + i], values[i]);
  }
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    PlaceKnob(i);
  }
}

// The index runs master, music, effects, voices. Effects and voices are handed over as a pair even
// when only one changed; if the play state keeps them, the sound manager is left untouched.
void COptionsMenuState::StoreVolume(std::size_t which) {
  // Over a view that silences the sound effects and voices, the player's choice for
  // them is what the view gives back as it ends: stored in the sound manager now, it
  // broke the silence and was undone when the view ended.
  if (which == 2 || which == 3) {
    IPlayStates* const play = CFrontEndFlow::GetInstance().World().play;
    if (play != nullptr && play->KeepMapViewVolumes(static_cast<std::int32_t>(values_.volumes[2]),
                                                    static_cast<std::int32_t>(values_.volumes[3]))) {
      return;
    }
  }
  if (CSoundManager* const sound = MenuSoundManager()) {
    sound->SetVolume(kVolumeKinds[which], static_cast<std::int32_t>(values_.volumes[which]));
    sound->ApplyVolumes();
  }
}

// A drag asks for the sample in each frame it moves the voices slider; the timer, counted down in
// Update, spaces the playbacks by at least kVoiceSampleInterval.
void COptionsMenuState::PlayVoiceSample() {
  if (voiceTimer_ < 0.0f) {
    PlayMenuSound(kVoiceSampleSound);
    voiceTimer_ = kVoiceSampleInterval;
  }
}

// Makes the display match the "Windowed" row at the size in use, without waiting for Accept; a
// size picked in the resolution row is not applied here.
void COptionsMenuState::FollowWindowedChoice() {
  CGame* const game = CGame::GetInstance();
  // Full screen and windowed are opposites, so unequal flags mean that display and choice already
  // agree.
  if (game->IsFullScreen() != values_.windowed) {
    return;
  }
  game->SwitchDisplayModeOrKeep(game->Width(), game->Height(), values_.windowed ? false : true);
  // Still equal after the switch means it was not carried out, so the row goes back to what is on
  // screen. Otherwise the same switch would be tried again in every Update.
  if (game->IsFullScreen() == values_.windowed) {
    // As the last drawn frame had it: a switch not yet drawn is the next Update's to see.
    values_.windowed = !game->Video().FrameLists().fullScreenCopy;
    ShowValues();
  }
}

void COptionsMenuState::Update(float frameTime) {
  FollowWindowedChoice();
  // Sent in each Update, so a gamma changed by key or drag shows at once, before it is accepted.
  if (IGameRenderer* const renderer = Renderer()) {
    renderer->SetBrightness(static_cast<float>(values_.gamma) / 100.0f);
  }
  cursor_.Update(frameTime);
  voiceTimer_ -= frameTime;
  for (IMenuObject* const sprite : sprites_) {
    if (sprite != nullptr) {
      sprite->Update(frameTime);
    }
  }
  const auto selected = static_cast<std::int32_t>(hover_.selected);
  // Colours a label and its value together: with row 3 selected, texts 3 and 17 light up.
  for (std::size_t i = 0; i < texts_.size() && i < kFilterText; ++i) {
    const bool label = static_cast<std::int32_t>(i) == selected;
    const bool value = i >= kValueTextBase && selected <= kShadowBlur &&
                       static_cast<std::int32_t>(i - kValueTextBase) == selected;
    SetColour(texts_[i], label || value ? kHighlight : kPlain);
  }
  // The filter's value is handled apart because its offset from kValueTextBase, 5, is not its row
  // number; the rule above would tie it to row 5.
  if (texts_.size() > kFilterText) {
    SetColour(texts_[kFilterText], selected == kFilter ? kHighlight : kPlain);
  }
}

// Works out a row's mouse area in pixels from its text's record. The height is 15 times the 2D
// scale, so at 1.25 it is 18.75 before the edges are cut to whole pixels.
MenuRect COptionsMenuState::RowRect(std::uint32_t row) const {
  const COptionsMenuLabelText* const text = row < texts_.size() ? texts_[row] : nullptr;
  if (text == nullptr || text->record == nullptr) {
    return {};
  }
  const BackBufferSize screen = CurrentBackBuffer();
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const CBitTextRecord& r = *text->record;
  const float size = kLabelSize * CGame::GetInstance()->Scale2DX();
  const auto top = static_cast<std::int32_t>(r.y * h + r.yOffset);
  const auto bottom = static_cast<std::int32_t>(r.y * h + r.yOffset + size);
  // Rows before the filter reach 0.425 of the width rightwards from their x: from 0.06 on a screen
  // 1024 wide, that is 61 to 496 before the offset. The filter and the rows after it reach a
  // quarter of the width to both sides instead.
  if (static_cast<std::int32_t>(row) < kFilter) {
    return {static_cast<std::int32_t>(r.x * w + r.xOffset), top,
            static_cast<std::int32_t>((r.x + 0.425f) * w + r.xOffset), bottom};
  }
  return {static_cast<std::int32_t>((r.x - 0.25f) * w + r.xOffset), top,
          static_cast<std::int32_t>((r.x + 0.25f) * w + r.xOffset), bottom};
}

// The area for taking hold of a knob, 32 by 32 pixels whatever the 2D scale, centred across on the
// value's place. At volume 0 on a screen 1024 wide the place is 788.48, so it spans 772 to 804.
MenuRect COptionsMenuState::KnobRect(std::size_t slider) const {
  const BackBufferSize screen = CurrentBackBuffer();
  const auto w = static_cast<float>(screen.width);
  const auto h = static_cast<float>(screen.height);
  const std::uint32_t value = slider == 0 ? values_.gamma : values_.volumes[slider - 1];
  const float k = SliderBase(slider) + kKnobTravel * static_cast<float>(value) / 100.0f;
  const float t = kKnobTop[slider];
  return {static_cast<std::int32_t>(k * w - 16.0f), static_cast<std::int32_t>(t * h),
          static_cast<std::int32_t>(k * w + 16.0f), static_cast<std::int32_t>(t * h + 32.0f)};
}

// Steps a row's value one way and refreshes what is shown. Lists wrap round at both ends while
// sliders stop at theirs; rows without a value return before the refresh.
void COptionsMenuState::ChangeValue(std::int32_t row, bool increase) {
  switch (row) {
  case kResolution: {
    const auto count = static_cast<std::uint32_t>(modeNames_.size());
    if (count == 0) {
      return; // only the current size: nothing to choose
    }
    // With three modes, going up from 2 gives 0 and going down from 0 gives 2. Only the choice
    // moves here; the display keeps its size until one of the action rows switches it.
    if (increase) {
      values_.resolution = values_.resolution + 1 >= count ? 0 : values_.resolution + 1;
    } else {
      values_.resolution =
          values_.resolution == 0 || values_.resolution >= count ? count - 1 : values_.resolution - 1;
    }
    break;
  }
  case kVerticalSync:
    values_.verticalSync = !values_.verticalSync;
    break;
  case kWindowed:
    values_.windowed = !values_.windowed;
    break;
  case kShadowQuality:
  case kShadowBlur: {
    std::int32_t& index = row == kShadowQuality ? values_.shadowQuality : values_.shadowBlur;
    const auto last = static_cast<std::int32_t>(kShadowNameCount) - 1;
    index = increase ? (index >= last ? 0 : index + 1) : (index <= 0 ? last : index - 1);
    break;
  }
  case kFilter: {
    const auto last = static_cast<std::int32_t>(kFilterNameCount) - 1;
    values_.filter = increase ? (values_.filter >= last ? 0 : values_.filter + 1)
                              : (values_.filter <= 0 ? last : values_.filter - 1);
    break;
  }
  case kGamma:
  case kMasterVolume:
  case kMusicVolume:
  case kEffectsVolume:
  case kVoicesVolume: {
    std::uint32_t& value = row == kGamma ? values_.gamma : values_.volumes[row - kMasterVolume];
    // Gamma stops where the screens would turn too dark to read.
    const std::uint32_t lowest = row == kGamma ? static_cast<std::uint32_t>(kLowestGamma) : 0u;
    // Moves by 5 and stops at the limits: 98 goes up to 100, and a volume of 3 goes down to 0.
    // Testing before subtracting keeps the unsigned value from wrapping below zero.
    if (increase) {
      value = value < 100 ? (value + 5 > 100 ? 100 : value + 5) : value;
    } else {
      value = value >= lowest + 5 ? value - 5 : lowest;
    }
    if (row != kGamma) {
      StoreVolume(static_cast<std::size_t>(row - kMasterVolume));
    }
    if (row == kVoicesVolume) {
      PlayVoiceSample();
    }
    break;
  }
  default:
    return;
  }
  ShowValues();
}

void COptionsMenuState::Hover(const MenuPointer& pointer) {
  hover_.Track(pointer.probe, kRowCount, [this](std::uint32_t row) { return RowRect(row); });
}

// Takes the selection from the pointer first, then the wheel, then the keys, so a later source
// overrides an earlier one in the same frame. Clicks, drags and actions then work on the row that
// results.
void COptionsMenuState::Input() {
  CDIMouse* const mouse = MenuMouse();
  CDIKeyboard* const keyboard = MenuKeyboard();
  const BackBufferSize screen = CurrentBackBuffer();
  const MenuPointer pointer = ReadMenuPointer(mouse, cursor_, screen);
  mouseIdle_ = pointer.idle;
  // A resting mouse leaves the selection alone; otherwise the row under a still pointer would keep
  // taking it back from the keys.
  if (!mouseIdle_) {
    Hover(pointer);
  }

  std::int32_t selected = static_cast<std::int32_t>(hover_.selected);
  const std::int32_t wheel = mouse != nullptr ? mouse->Current().wheel : 0;
  // Turning the wheel down goes on a row and wraps from 13 to 0; turning it up goes back and wraps
  // from 0 to 13.
  if (wheel < 0) {
    selected = selected >= 0 && selected < kLastRow ? selected + 1 : 0;
  } else if (wheel > 0) {
    selected = selected >= 1 && selected <= kLastRow ? selected - 1 : kLastRow;
  }
  hover_.selected = static_cast<std::uint32_t>(selected);

  if (keyboard != nullptr) {
    // Returns at once, so a click or Enter in the same frame cannot act on a state that has
    // already been popped.
    if (keyboard->WasPressed(plat::keys::Escape)) {
      PlayMenuSound(kBackSound);
      CGame::GetInstance()->PopState(this);
      return;
    }
    if (keyboard->WasPressed(plat::keys::Down)) {
      PlayMenuSound(kMoveSound);
      selected = selected >= kLastRow ? 0 : selected + 1;
    } else if (keyboard->WasPressed(plat::keys::Up)) {
      PlayMenuSound(kMoveSound);
      selected = selected <= 0 ? kLastRow : selected - 1;
    } else if (keyboard->WasPressed(plat::keys::Left)) {
      PlayMenuSound(kChangeSound);
      ChangeValue(selected, false);
    } else if (keyboard->WasPressed(plat::keys::Right)) {
      PlayMenuSound(kChangeSound);
      ChangeValue(selected, true);
    }
    hover_.selected = static_cast<std::uint32_t>(selected);
  }

  const bool clicked = mouse != nullptr && mouse->WasPressed(plat::MouseButtonOffset(0));
  // A click works on the selected row: it steps a list or switch forwards, but a slider has to be
  // clicked on its knob, which starts a drag.
  if (clicked && dragMode_ == kNoDrag) {
    if (selected <= kShadowBlur || selected == kFilter) {
      PlayMenuSound(kChangeSound);
      ChangeValue(selected, true);
    } else if (selected >= kGamma && selected <= kVoicesVolume) {
      const auto slider = static_cast<std::size_t>(selected - kGamma);
      if (Intersects(pointer.probe, KnobRect(slider))) {
        PlayMenuSound(kChangeSound);
        // Drag modes are numbered from 6 for gamma to 10 for voices; taking 6 off gives the
        // slider's index again.
        dragMode_ = 6 + (selected - kGamma);
      }
    }
  }

  if (mouse != nullptr && mouse->IsButtonDown(0) && dragMode_ != kNoDrag) {
    const auto slider = static_cast<std::size_t>(dragMode_ - 6);
    // Keeps the divisions below away from zero when the back buffer reports no width.
    const float w = screen.width > 0 ? static_cast<float>(screen.width) : 1.0f;
    // The band holds the pointer's picture, which stands half its width right of the
    // mouse's position: the knob's own place, under the picture's middle.
    const float at = cursor_.PictureX(w);
    const float* const band = slider == 0 ? kGammaBand : kVolumeBand;
    if (at >= band[0] && at <= band[1]) {
      const float base = SliderBase(slider);
      // Adds the mouse's movement, as a share of the screen width, to the stored position, and not
      // to the rounded value's place. Movements smaller than one point thus add up: 8 units on a
      // screen 1024 wide move the knob by about 0.0078.
      float x = knobX_[slider] + static_cast<float>(mouse->Current().x) / w;
      x = x < base ? base : x > base + kKnobTravel ? base + kKnobTravel : x;
      knobX_[slider] = x;
      // Turns the position back into 0 to 100, the reverse of PlaceKnob: halfway along the travel
      // gives 50. The slack may lift the end to 100.001, which the cast brings back to 100.
      const auto value = Clamp100(static_cast<std::int64_t>(
          static_cast<double>(x - base) / static_cast<double>(kKnobTravel) * 100.0 + kReadBackSlack));
      if (slider == 0) {
        values_.gamma = static_cast<std::uint32_t>(ClampGamma(value));
      } else {
        values_.volumes[slider - 1] = value;
        StoreVolume(slider - 1);
        if (slider == 4) {
          PlayVoiceSample();
        }
      }
      IMenuObject* const knob = sprites_.size() > kKnobBase + slider ? sprites_[kKnobBase + slider] : nullptr;
      if (knob != nullptr && knob->record != nullptr) {
        knob->record->x = x;
      }
    }
  }
  // Checked after the drag step, so the movement of a frame in which the button is still down is
  // used before the drag ends.
  if (mouse != nullptr && mouse->WasReleased(plat::MouseButtonOffset(0))) {
    dragMode_ = kNoDrag;
  }

  // Comes last because Accept and Cancel pop this state. A click that has just changed a value
  // also gets here, but RunAction does nothing for such a row.
  if ((keyboard != nullptr && keyboard->WasPressed(plat::keys::Enter)) || clicked) {
    RunAction(selected);
  }
}

void COptionsMenuState::RunAction(std::int32_t row) {
  switch (row) {
  case kAccept:
    Accept();
    break;
  case kCancel:
    Cancel();
    break;
  case kDefault:
    SetDefaults();
    break;
  default:
    break;
  }
}

OptionsRecord COptionsMenuState::MakeRecord() const {
  OptionsRecord record;
  record.masterVolume = values_.volumes[0];
  record.musicVolume = values_.volumes[1];
  record.effectsVolume = values_.volumes[2];
  record.voicesVolume = values_.volumes[3];
  record.gamma = static_cast<std::int32_t>(values_.gamma);
  record.width = ChosenWidth();
  record.height = ChosenHeight();
  record.windowed = values_.windowed ? 1 : 0;
  record.verticalSync = values_.verticalSync ? 1 : 0;
  record.shadowQuality = values_.shadowQuality;
  record.shadowBlur = values_.shadowBlur;
  record.screenFilter = values_.filter;
  return record;
}

// Points the resolution row at the size the game still has, so the row, the layout scale and the
// saved record all name it. If no listed mode matches, the choice stays as it was.
void COptionsMenuState::ChooseSizeInUse() {
  const CGame* const game = CGame::GetInstance();
  for (std::size_t i = 0; i < modeWidths_.size() && i < modeHeights_.size(); ++i) {
    if (static_cast<std::int64_t>(modeWidths_[i]) == game->Width() &&
        static_cast<std::int64_t>(modeHeights_[i]) == game->Height()) {
      values_.resolution = static_cast<std::uint32_t>(i);
    }
  }
  ShowValues();
}

// Asks for the chosen size; on refusal the choice is moved back to the size in use. Callers can
// therefore go on to ApplyScreenScale without testing the result, since it reads the choice again.
bool COptionsMenuState::SwitchToChosenMode(bool fullScreen) {
  if (CGame::GetInstance()->SwitchDisplayModeOrKeep(static_cast<std::int32_t>(ChosenWidth()),
                                                    static_cast<std::int32_t>(ChosenHeight()), fullScreen)) {
    return true;
  }
  ChooseSizeInUse();
  return false;
}

// The switch comes first because it may change the chosen size, which both the layout scale and
// the record are taken from.
void COptionsMenuState::Accept() {
  CGame* const game = CGame::GetInstance();
  // A mode the device refused is not the one saved: the file keeps the size in use.
  SwitchToChosenMode(game->IsFullScreen());
  ApplyScreenScale();
  PlayMenuSound(kMoveSound);
  // Values and mode lists are still readable after the pop: the state is a static object, and Exit
  // clears only the texts and sprites.
  game->PopState(this);
  // A file that cannot be written keeps what it held; the choices apply all the same,
  // for this session, and the player is told once that they cannot be saved.
  if (!WriteOptionsFile(CGame::kOptionsFile, MakeRecord())) {
    ReportUnsaved(CGame::kOptionsFile, errno);
  }
  // The targets are rebuilt after the new options are handed over, so the rebuild comes with those
  // options already set.
  if (IGameRenderer* const renderer = Renderer()) {
    renderer->SetGraphicsOptions(static_cast<std::uint8_t>(values_.shadowQuality),
                                 static_cast<std::uint8_t>(values_.shadowBlur),
                                 static_cast<std::uint8_t>(values_.filter));
    renderer->RebuildRenderTargets();
  }
}

// Undoes what took effect while the screen was open: volumes, gamma, size and window mode. Shadows
// and filter need no call to the renderer, as only Accept passes them on.
void COptionsMenuState::Cancel() {
  values_ = snapshot_;
  for (std::size_t i = 0; i < 4; ++i) {
    StoreVolume(i);
  }
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    PlaceKnob(i);
  }
  CGame* const game = CGame::GetInstance();
  // Asks for the snapshot's window mode along with its size, instead of leaving it to
  // FollowWindowedChoice, because the state is about to be popped.
  SwitchToChosenMode(!values_.windowed);
  if (IGameRenderer* const renderer = Renderer()) {
    renderer->SetBrightness(static_cast<float>(values_.gamma) / 100.0f);
  }
  ApplyScreenScale();
  PlayMenuSound(kBackSound);
  game->PopState(this);
}

// Resets the values but stays on the screen, and leaves snapshot_ alone, so Cancel can still
// return to the settings found on entry. Nothing is written to the file until Accept.
void COptionsMenuState::SetDefaults() {
  values_ = Values{};
  for (std::size_t i = 0; i < 4; ++i) {
    StoreVolume(i);
  }
  if (IGameRenderer* const renderer = Renderer()) {
    renderer->SetBrightness(0.5f);
  }
  ShowValues();
  // Keeps the present window mode for this switch; if the default differs, the next Update carries
  // it out.
  SwitchToChosenMode(CGame::GetInstance()->IsFullScreen());
  ApplyScreenScale();
}

void COptionsMenuState::Render() {
  cursor_.Render();
}

void COptionsMenuState::Exit() {
  for (COptionsMenuLabelText* const text : texts_) {
    PoolDelete(text);
  }
  for (IMenuObject* const sprite : sprites_) {
    DisposeMenuObject(sprite);
  }
  cursor_.SetVisible(false);
  const CGame* const game = CGame::GetInstance();
  // The pointer is a member and outlives the visit, unlike the texts and sprites, so its scaling
  // must be taken off here. Left on at 1.25, it would be 1.25 times too large at the next Enter,
  // then 1.5625 once scaled again.
  cursor_.SetSize(cursor_.Width() / game->Scale2DX(), cursor_.Height() / game->Scale2DY());
  texts_.clear();
  sprites_.clear();
}
