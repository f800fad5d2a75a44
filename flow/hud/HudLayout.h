#pragma once

#include <cstddef>
#include <cstdint>

// The HUD's pictures and texts as they are made: positions are fractions of the screen
// (pictures: x from the left, y from -1 at the top to 0 at the bottom; texts: y from the
// top downwards), sizes are pixels of a 1024 x 768 screen.
namespace hud {

inline constexpr std::size_t kPictureCount = 57;
inline constexpr std::size_t kTextCount = 16;

// Pictures.
inline constexpr std::size_t kBannerBoard = 0;
inline constexpr std::size_t kFirstWaveNumber = 1;  // "W1.png" to "W4.png"
inline constexpr std::size_t kFirstLevelNumber = 5; // "L1.png", "L2.png"
inline constexpr std::size_t kFirstGunBar = 7;
inline constexpr std::size_t kGunBarCount = 16;
inline constexpr std::size_t kSpaceLayer = 23;
inline constexpr std::size_t kSkyLayer = 24;
inline constexpr std::size_t kBuildingsLayer = 25;
inline constexpr std::size_t kBusLayer = 26;
inline constexpr std::size_t kEarthLayer = 27;
inline constexpr std::size_t kCoreLayer = 28;
inline constexpr std::size_t kLeftBoard = 29;
inline constexpr std::size_t kRightBoard = 30;
inline constexpr std::size_t kScorePanel = 31;
inline constexpr std::size_t kGreenBar = 32;
inline constexpr std::size_t kYellowBar = 33;
inline constexpr std::size_t kRedBar = 34;
inline constexpr std::size_t kLinePanel = 35;
inline constexpr std::size_t kFirstMarker = 36;
inline constexpr std::size_t kMarkerCount = 10;
inline constexpr std::size_t kItemPanel = 46;
// The item icons of slots 0 (the gun) to 5 follow one another.
inline constexpr std::size_t kFirstItemIcon = 47;
inline constexpr std::size_t kItemSlotCount = 6;
inline constexpr std::size_t kPortrait = 53;
inline constexpr std::size_t kLogoBack = 54;
inline constexpr std::size_t kLogo = 55;
inline constexpr std::size_t kBlackBackdrop = 56;

// Texts.
inline constexpr std::size_t kTimer = 0;
inline constexpr std::size_t kSavedText = 1;
inline constexpr std::size_t kLostText = 2;
inline constexpr std::size_t kScoreText = 3;
inline constexpr std::size_t kMultiplierLine = 4;
inline constexpr std::size_t kPointsLine = 5;
inline constexpr std::size_t kComboLine = 6;
inline constexpr std::size_t kBonusLine = 7;
inline constexpr std::size_t kOverachieverLine = 8;
inline constexpr std::size_t kCountdownText = 9;
inline constexpr std::size_t kHundredths = 10;
// The counts of item slots 1 to 5: text 10 + slot.
inline constexpr std::size_t kFirstCount = 11;

struct PictureLook {
  const char* file; // under the sprite class's texture folder
  float x;
  float y;
  float width;
  float height;
  std::uint8_t layer;
  bool visible;
  float brightness;
};

struct TextLook {
  const char* text;
  float x;
  float y;
  float size;
};

// Index past the tables: null.
const PictureLook* Picture(std::size_t index);
const TextLook* Text(std::size_t index);

// The full-line portrait of our own sample tree.
inline constexpr char kPortraitFile[] = "HudImages/HudPortrait.png";
// Replaces the logo once the logo transition is over.
inline constexpr char kHeroLogoFile[] = "Markers\\Rur_TopDown.png";

} // namespace hud
