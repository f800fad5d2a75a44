/*
 * Fixes the look of the passive labels and leaves building the record and its map entry to the
 * text base.
 */
#include "flow/menus/COptionsMenuLabelText.h"

namespace {

// A null tint would leave the text white, so black has to be given.
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr MenuTextLook kLook{"../resources/fonts/Duality-Regular.bff",
                             "../resources/fonts/Duality-Regular.tga",
                             15.0f,
                             7.0f,
                             kBlack,
                             0};

} // namespace

COptionsMenuLabelText::COptionsMenuLabelText(const char* text, float x, float y, float xOffset, float yOffset)
    : CMenuText(kLook, text, x, y, xOffset, yOffset) {}
