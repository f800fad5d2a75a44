#pragma once

#include "engine/core/IGameState.h"
#include "flow/menus/CMouseCursor.h"
#include "flow/menus/MenuPointer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class COptionsMenuLabelText;
class IMenuObject;
struct OptionsRecord;

// The options screen, over the main menu or the pause menu (only it is drawn while it
// is on top): the display mode, vertical sync, windowed, the shadow quality and blur,
// gamma and the four volumes as sliders, the screen filter, and "Accept", "Cancel" and
// "Default". Volumes, gamma and the windowed choice take effect at once; the display
// mode on an action; the shadow and filter choices, with the options file, on "Accept".
// Escape leaves without restoring or saving anything.
class COptionsMenuState final : public IGameState {
public:
  enum Row : std::int32_t {
    kResolution,
    kVerticalSync,
    kWindowed,
    kShadowQuality,
    kShadowBlur,
    kGamma,
    kMasterVolume,
    kMusicVolume,
    kEffectsVolume,
    kVoicesVolume,
    kFilter,
    kAccept,
    kCancel,
    kDefault,
    kRowCount
  };
  static constexpr std::size_t kSliderCount = 5;
  static constexpr std::int32_t kNoDrag = 1;
  static constexpr float kKnobTravel = 0.135f;
  static constexpr float kVoiceSampleInterval = 0.2f;
  static constexpr std::int32_t kVoiceSampleSound = 17;
  static constexpr std::size_t kShadowNameCount = 5;
  static constexpr std::size_t kFilterNameCount = 9;

  // Every value the screen edits.
  struct Values {
    std::uint32_t volumes[4] = {100, 50, 50, 50}; // master, music, sound effects, voices
    std::uint32_t gamma = 50;
    std::uint32_t resolution = 0;
    std::int32_t shadowQuality = 0;
    std::int32_t shadowBlur = 0;
    std::int32_t filter = 0;
    bool windowed = true;
    bool verticalSync = true;
  };

  static COptionsMenuState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override;
  void Exit() override;

  // Moves every text, sprite and the cursor from the game's 2D scale to that of the
  // chosen display mode, which becomes the game's.
  void ApplyScreenScale();

  const Values& Current() const { return values_; }
  const Values& Snapshot() const { return snapshot_; }
  std::int32_t SelectedRow() const { return static_cast<std::int32_t>(hover_.selected); }
  std::int32_t DragMode() const { return dragMode_; }
  const std::vector<std::string>& ModeNames() const { return modeNames_; }
  const std::vector<std::uint32_t>& ModeWidths() const { return modeWidths_; }
  const std::vector<std::uint32_t>& ModeHeights() const { return modeHeights_; }
  // Labels (0 to 13), the value texts of rows 0 to 4 (14 to 18) and of the filter (19).
  const std::vector<COptionsMenuLabelText*>& Texts() const { return texts_; }
  // The background, the five bars, the five knobs.
  const std::vector<IMenuObject*>& Sprites() const { return sprites_; }
  const CMouseCursor& Cursor() const { return cursor_; }
  // The width and height the chosen row stands for: the chosen mode, or the game's
  // current size when no mode is listed.
  std::uint32_t ChosenWidth() const;
  std::uint32_t ChosenHeight() const;
  // The record "Accept" writes.
  OptionsRecord MakeRecord() const;

private:
  COptionsMenuState() = default;

  void TakeCurrentValues();
  void ListDisplayModes();
  void CreateValueTexts();
  void CreateSprites();
  // Multiplies or divides texts, sprites (not the background) and the cursor.
  void ScaleLayout(float x, float y, bool divide);
  MenuRect RowRect(std::uint32_t row) const;
  MenuRect KnobRect(std::size_t slider) const;
  void Hover(const MenuPointer& pointer);
  void ChangeValue(std::int32_t row, bool increase);
  void RunAction(std::int32_t row);
  void Accept();
  void Cancel();
  void SetDefaults();
  // The value texts and knobs from the values.
  void ShowValues();
  void PlaceKnob(std::size_t slider);
  void StoreVolume(std::size_t which);
  void PlayVoiceSample();
  std::string ResolutionName() const;
  // A display-mode switch the game could not make leaves the windowed choice at the
  // mode in effect, so that it is not tried again every frame.
  void FollowWindowedChoice();
  // Switches to the chosen mode. When the device refuses it the game stays at the mode
  // in use, and the resolution row stands for that again, so that the screen's scale
  // and the saved file follow what is on screen. False when refused.
  bool SwitchToChosenMode(bool fullScreen);
  void ChooseSizeInUse();

  std::vector<COptionsMenuLabelText*> texts_;
  std::vector<IMenuObject*> sprites_;
  std::vector<std::string> modeNames_;
  std::vector<std::uint32_t> modeWidths_;
  std::vector<std::uint32_t> modeHeights_;
  CMouseCursor cursor_;
  Values snapshot_;
  Values values_;
  bool mouseIdle_ = true;
  MenuHover hover_;
  std::int32_t dragMode_ = kNoDrag;
  std::array<float, kSliderCount> knobX_{};
  float voiceTimer_ = 0.0f;
};
