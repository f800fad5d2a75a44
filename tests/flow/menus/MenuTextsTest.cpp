/*
 * Builds menu text rows and reads back the CBitTextRecord each one owns, checking colour, default
 * values, text length and cleanup. Colour travels by event: a menu's selected index is set first,
 * and a row compares its own index with it when its menu's event is dispatched. The selection
 * lives outside the rows and outlasts them, so a test either restores it or reads it before
 * building rows.
 */
#include "engine/base/CPoolDeleter.h"
#include "engine/core/CEventSystem.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CBitTextRecord.h"
#include "engine/render/CVideoManager.h"
#include "flow/menus/CLevelSelectMenuText.h"
#include "flow/menus/CMainMenuText.h"
#include "flow/menus/COptionsMenuLabelText.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuSelection.h"
#include "flow/states/CMainMenuState.h"
#include "support/flow/FrontEndFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quill::test {
namespace {

class MenuTextsTest : public FrontEndTest {
protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Start(&other_);
  }
  // Posting only queues the event; dispatching in the same call lets a test read the tints
  // straight afterwards.
  static void Dispatch(std::int32_t type) {
    CEventSystem::GetInstance()->PostEvent(type, 0);
    CEventSystem::GetInstance()->DispatchEvents();
  }
  // Green is the channel that tells the colours apart: 1 for a row at rest, 0 for a selected one,
  // whose red stays at 1.
  static float Green(const IBitTextObject& text) { return text.record->tint[1]; }
};

TEST_F(MenuTextsTest, RowsOfTheSelectedIndexTurnRedTogether) {
  CMainMenuState::GetInstance().SetSelectedRow(2);
  CMainMenuText first("A", 0.1f, 0.2f, 3.0f, 4.0f, 2);
  CMainMenuText second("B", 0.1f, 0.3f, 0.0f, 0.0f, 2);
  CMainMenuText other("C", 0.1f, 0.4f, 0.0f, 0.0f, 1);
  // Only the menu's own event recolours them.
  Dispatch(2);
  Dispatch(31);
  // The row has carried the selected index since it was built, yet it is still unpainted: 2 is the
  // pause rows' event and 31 the one level select rows listen to.
  EXPECT_EQ(Green(first), 1.0f);
  Dispatch(1);
  EXPECT_EQ(Green(first), 0.0f);
  EXPECT_EQ(Green(second), 0.0f);
  EXPECT_EQ(Green(other), 1.0f);
  EXPECT_EQ(first.record->tint[0], 1.0f);
  EXPECT_EQ(first.record->tint[3], 1.0f);
  CMainMenuState::GetInstance().SetSelectedRow(1);
  Dispatch(1);
  EXPECT_EQ(Green(first), 1.0f);
  EXPECT_EQ(Green(other), 0.0f);
  // The state is a singleton, so the first row is selected again for whatever test runs next in
  // this process.
  CMainMenuState::GetInstance().SetSelectedRow(0);
}

TEST_F(MenuTextsTest, EveryPauseRowFollowsEventTwo) {
  // Whichever row the pause menu last had selected: it keeps it between visits.
  const std::uint32_t selected = MenuSelection(CPauseMenuText::kSelectionEvent);
  CPauseMenuText row("Resume", 0.5f, 0.5f, 0.0f, 0.0f, selected);
  // One more than the selected index can never equal it, whichever row was left selected.
  CPauseMenuText other("Exit", 0.5f, 0.6f, 0.0f, 0.0f, selected + 1);
  EXPECT_EQ(row.record->layer, 1);
  Dispatch(2);
  EXPECT_EQ(Green(row), 0.0f);
  EXPECT_EQ(Green(other), 1.0f);
}

TEST_F(MenuTextsTest, ARowIsRegisteredAndListensWhileItLives) {
  std::uint32_t id = 0;
  const CBitTextRecord* record = nullptr;
  {
    CLevelSelectMenuText text("Level 1 - Wave 1", 0.5f, 0.4f, 0.0f, 0.0f, 1);
    // Both are copied out because the row dies at the closing brace; after it only the id is used,
    // as the record may be gone.
    id = text.id;
    record = text.record;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().at(id), record);
    EXPECT_TRUE(CEventSystem::GetInstance()->IsRegistered(31, &text));
    // The numbers in the caption are not parsed: level and wave stay at -1 although the text names
    // both.
    EXPECT_EQ(text.level, -1);
    EXPECT_EQ(text.wave, -1);
    const CBitTextRecord& r = *record;
    EXPECT_STREQ(r.text, "Level 1 - Wave 1");
    EXPECT_EQ(r.size, 30.0f);
    EXPECT_EQ(r.spacing, 7.0f);
    EXPECT_EQ(r.angle, 0.0f);
    EXPECT_EQ(r.visible, 1);
    EXPECT_EQ(r.layer, 0);
    EXPECT_EQ(r.tint[1], 1.0f);
    EXPECT_GE(r.font, 0);
    EXPECT_EQ(r.x, 0.5f);
    EXPECT_EQ(r.y, 0.4f);
  }
  EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().count(id), 0u);
}

TEST_F(MenuTextsTest, LabelsAreBlackSmallAndDeaf) {
  COptionsMenuLabelText label("Volume", 0.2f, 0.3f, 5.0f, 6.0f);
  const CBitTextRecord& r = *label.record;
  EXPECT_EQ(r.size, 15.0f);
  EXPECT_EQ(r.spacing, 7.0f);
  EXPECT_EQ(r.tint[0], 0.0f);
  EXPECT_EQ(r.tint[3], 1.0f);
  EXPECT_EQ(r.xOffset, 5.0f);
  EXPECT_EQ(r.yOffset, 6.0f);
  EXPECT_GE(r.font, 0);
  // Its font is another than the rows'.
  CMainMenuText row("Row", 0, 0, 0, 0, 0);
  EXPECT_NE(r.font, row.record->font);
}

TEST_F(MenuTextsTest, TextsAreCutTo99Characters) {
  const std::string longText(150, 'x');
  CMainMenuText text(longText.c_str(), 0, 0, 0, 0, 0);
  EXPECT_EQ(std::string(text.record->text), std::string(99, 'x'));
  // A short text over a 99-character one must end at its own length, with no tail of the old one.
  text.SetText("short");
  EXPECT_STREQ(text.record->text, "short");
  text.SetText(longText.c_str());
  EXPECT_EQ(std::string(text.record->text).size(), 99u);
  text.SetColour(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(text.record->tint[2], 0.3f);
}

TEST_F(MenuTextsTest, TextsGiveBackTheirFontAndRecord) {
  const auto before = CObjectRegistry::GetInstance()->Texts().size();
  // Made from the pool rather than on the stack, so that the test chooses when the row is
  // destroyed.
  auto* text = PoolNew<CMainMenuText>("Row", 0.0f, 0.0f, 0.0f, 0.0f, 0u);
  ASSERT_NE(text, nullptr);
  const CFontRecord* font = CVideoManager::GetInstance().GetFont(text->record->font);
  ASSERT_NE(font, nullptr);
  // Counted while the row lives, so its own use is included and deleting it must take off exactly
  // one.
  const std::int32_t uses = font->useCount;
  PoolDelete(text);
  EXPECT_EQ(font->useCount, uses - 1);
  EXPECT_EQ(CObjectRegistry::GetInstance()->Texts().size(), before);
}

} // namespace
} // namespace quill::test
