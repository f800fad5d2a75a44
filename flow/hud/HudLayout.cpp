/*
 * Holds the starting look of every HUD picture and text in two compile-time tables and hands out
 * entries by index. The index constants in the header are positions in these tables, so the order
 * of the rows is the contract: a row moved or inserted without its constant gives a caller the
 * wrong picture. Groups such as the gun bars, markers and item icons are reached as a first index
 * plus an offset and must stay contiguous. The tables are constant, and whatever moves, resizes or
 * hides a piece later works on its render record, not on the row here.
 */
#include "flow/hud/HudLayout.h"

#include <array>

namespace hud {
namespace {

// The place the board and its level and wave numbers are made with. ShowWaveIntro moves all three
// to its own x of 0.38 before it shows them, so a change here does not shift the running banner.
constexpr float kBannerX = 0.35f;
constexpr float kBannerY = -0.7f;
constexpr float kBannerSize = 512.0f;

// Lays the ten markers out in two columns and five rows, filled left to right. Slot 5 is odd, so
// it takes x 0.91, and 5 / 2 = 2 puts it in the third row at 0.08 - 0.565 = -0.485.
constexpr PictureLook Marker(int slot) {
  return {"#ZV _2D_LineMarker_PH.png",
          slot % 2 == 0 ? 0.87f : 0.91f,
          0.04f * static_cast<float>(slot / 2) - 0.565f,
          32.0f,
          32.0f,
          1,
          false,
          1.0f};
}

// All sixteen frames lie on the same spot, so the gauge is drawn by choosing which of them are
// visible, not by moving them.
constexpr PictureLook GunBar(const char* file) {
  return {file, 0.066f, -0.914f, 105.0f, 105.0f, 1, true, 1.0f};
}

// The array's size is fixed: a row too many fails to compile, but a missing one leaves a null file
// name at the end and compiles.
constexpr std::array<PictureLook, kPictureCount> kPictures = {{
    {"wave.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 4, false, 1.0f},
    {"W1.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 5, false, 1.0f},
    {"W2.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 5, false, 1.0f},
    {"W3.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 5, false, 1.0f},
    {"W4.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 5, false, 1.0f},
    {"L1.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 5, false, 1.0f},
    {"L2.png", kBannerX, kBannerY, kBannerSize, kBannerSize, 5, false, 1.0f},
    GunBar("HudImages/HUDGunBar01.png"),
    GunBar("HudImages/HUDGunBar02.png"),
    GunBar("HudImages/HUDGunBar03.png"),
    GunBar("HudImages/HUDGunBar04.png"),
    GunBar("HudImages/HUDGunBar05.png"),
    GunBar("HudImages/HUDGunBar06.png"),
    GunBar("HudImages/HUDGunBar07.png"),
    GunBar("HudImages/HUDGunBar08.png"),
    GunBar("HudImages/HUDGunBar09.png"),
    GunBar("HudImages/HUDGunBar10.png"),
    GunBar("HudImages/HUDGunBar11.png"),
    GunBar("HudImages/HUDGunBar12.png"),
    GunBar("HudImages/HUDGunBar13.png"),
    GunBar("HudImages/HUDGunBar14.png"),
    GunBar("HudImages/HUDGunBar15.png"),
    GunBar("HudImages/HUDGunBar16.png"),
    {"transition/layers/space.png", 0.5f, 0.25f, 2048.0f, 2048.0f, 2, false, 1.0f},
    {"transition/layers/sky.png", 0.5f, 0.25f, 2048.0f, 2048.0f, 3, false, 1.0f},
    {"transition/layers/buildings.png", 0.5f, 0.25f, 2048.0f, 2048.0f, 4, false, 1.0f},
    {"transition/layers/bus.png", 0.5f, 0.25f, 2048.0f, 2048.0f, 5, false, 1.0f},
    {"transition/layers/earth.png", 0.5f, 0.25f, 2048.0f, 2048.0f, 6, false, 1.0f},
    {"transition/layers/core.png", 0.5f, 0.25f, 2048.0f, 2048.0f, 7, false, 1.0f},
    {"woodnpaper2.png", 0.46f, -0.55f, 100.0f, 100.0f, 0, true, 1.0f},
    {"woodnpaper2.png", 0.54f, -0.55f, 100.0f, 100.0f, 0, true, 1.0f},
    {"HudImages/HUDUpperRight.png", 0.85f, -0.835f, 256.0f, 256.0f, 0, true, 1.0f},
    {"#zv_2D_GreenPatienceBar_PH.tga", 0.866f, -0.876f, 130.0f, 25.0f, 1, true, 0.75f},
    {"#zv_2D_YellowPatienceBar_PH.tga", 0.866f, -0.876f, 130.0f, 25.0f, 1, false, 0.75f},
    {"#zv_2D_RedPatienceBar_PH.tga", 0.866f, -0.876f, 130.0f, 25.0f, 1, false, 0.75f},
    {"#ZV _2D_LineList_PH.png", 1.08f, -0.56f, 357.806f, 327.804f, 0, false, 1.0f},
    Marker(0),
    Marker(1),
    Marker(2),
    Marker(3),
    Marker(4),
    Marker(5),
    Marker(6),
    Marker(7),
    Marker(8),
    Marker(9),
    {"HudImages/HUDUpperLeft.png", 0.208f, -0.889f, 429.0f, 173.0f, 0, true, 1.0f},
    {"HudImages/HudGun.png", 0.089f, -0.92f, 32.0f, 32.0f, 1, true, 1.0f},
    {"HudImages/HudWhistle.png", 0.17f, -0.955f, 32.0f, 32.0f, 1, true, 1.0f},
    {"HudImages/HudDrink.png", 0.26f, -0.955f, 32.0f, 32.0f, 1, true, 1.0f},
    {"HudImages/HudLaser.png", 0.35f, -0.955f, 32.0f, 32.0f, 1, true, 1.0f},
    {"HudImages/HudSlot.png", 0.17f, -0.955f, 32.0f, 32.0f, 1, true, 1.0f},
    {"HudImages/HudSombrero.png", 0.17f, -0.955f, 32.0f, 32.0f, 1, true, 1.0f},
    {kPortraitFile, 1.25f, -0.25f, 256.0f, 256.0f, 1, false, 1.0f},
    {"TutorialTransitionBack.png", 0.5f, -0.5f, 1224.0f, 968.0f, 3, false, 1.0f},
    {"QMR_Logo.png", 0.5f, -0.5f, 128.0f, 128.0f, 4, false, 1.0f},
    {"BlackBackground.png", 0.5f, -0.5f, 1024.0f, 768.0f, 2, false, 1.0f},
}};

// The strings are placeholders until the HUD writes its first values. The counts of slots 3 to 5
// share one place here because the carousel sets each count's position every frame.
constexpr std::array<TextLook, kTextCount> kTexts = {{
    {" : ", 0.45f, 0.3f, 30.0f},
    {"0", 0.82f, 0.243f, 26.0f},
    {"0", 0.86f, 0.312f, 26.0f},
    {"0000000", 0.76f, 0.103f, 30.0f},
    {"Total Multiplier: 10x", 0.25f, 0.27f, 30.0f},
    {"0", 0.35f, 0.2f, 30.0f},
    {"COMBO", 0.25f, 0.27f, 30.0f},
    {"BONUS", 0.25f, 0.27f, 30.0f},
    {"2x OVERACHIEVER BONUS", 0.27f, 0.27f, 30.0f},
    {"3", 0.43f, 0.525f, 40.0f},
    {"00", 0.525f, 0.28f, 10.0f},
    {"0", 0.185f, 0.08f, 10.0f},
    {"0", 0.275f, 0.08f, 10.0f},
    {"0", 0.365f, 0.08f, 10.0f},
    {"0", 0.365f, 0.08f, 10.0f},
    {"0", 0.365f, 0.08f, 10.0f},
}};

} // namespace

// The index is unsigned, so a negative number converted to it becomes huge and also gives null.
// The pointer leads into a static table and stays valid for the whole run.
const PictureLook* Picture(std::size_t index) {
  return index < kPictures.size() ? &kPictures[index] : nullptr;
}

const TextLook* Text(std::size_t index) {
  return index < kTexts.size() ? &kTexts[index] : nullptr;
}

} // namespace hud
