/*
 * Gives pause rows the shared row font, on the same layer as the board behind them.
 */
#include "flow/menus/CPauseMenuText.h"

namespace {

// With no tint, a row stays white until event 2 first reaches it.
constexpr MenuTextLook kLook{kRowFontFile, kRowFontPage, kRowFontSize, kRowSpacing, nullptr, 1};

} // namespace

CPauseMenuText::CPauseMenuText(const char* text, float x, float y, float xOffset, float yOffset,
                               std::uint32_t row)
    : CSelectionText(kLook, kSelectionEvent, text, x, y, xOffset, yOffset, row) {}
