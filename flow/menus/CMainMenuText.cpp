/*
 * Ties main menu rows to the shared row font and their own selection event, leaving the colouring
 * to the base.
 */
#include "flow/menus/CMainMenuText.h"

namespace {

// The null tint leaves a row white until the first selection event.
constexpr MenuTextLook kLook{kRowFontFile, kRowFontPage, kRowFontSize, kRowSpacing, nullptr, 0};

} // namespace

CMainMenuText::CMainMenuText(const char* text, float x, float y, float xOffset, float yOffset,
                             std::uint32_t row)
    : CSelectionText(kLook, kSelectionEvent, text, x, y, xOffset, yOffset, row) {}
