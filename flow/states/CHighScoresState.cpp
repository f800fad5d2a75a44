/*
 * Shows the online table by asking the exchange once a frame how far it is and rewriting a fixed
 * set of text objects to match. Enter makes the texts and then starts the fetch, Update picks the
 * status or the table view, and Exit stops the exchange and frees the texts. The texts are
 * addressed by position, so their order of creation is part of the contract between these methods.
 * The state itself is a static object that outlives its visits.
 */
#include "flow/states/CHighScoresState.h"

#include "flow/states/CCreditsState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CMainMenuState.h"
#include "platform/input/KeyCodes.h"

#include <cstdio>

namespace {

constexpr std::int32_t kBackSound = 2;
constexpr float kRowStep = 48.0f / 768.0f;
constexpr float kNameX = 0.25f;
constexpr float kScoreX = 0.75f;
constexpr float kFirstRowY = 0.2f;
constexpr float kLineX = 0.1f;
constexpr float kStatusY = 0.1f;

// The score service sends names only as far as the table shows them.
static_assert(kHighScoreShownNameLength == CBitTextRecord::kMaxText - 1);

const char* StatusText(HighScoreStatus status) {
  switch (status) {
  case HighScoreStatus::Started:
    return "Connecting...";
  case HighScoreStatus::Connected:
    return "Connected! Retrieving...";
  case HighScoreStatus::NetFailed:
    return "Error: Winsock";
  case HighScoreStatus::NoSocket:
    return "Error: Socket Invalid";
  case HighScoreStatus::HostNotResolved:
    return "Error: DNS Resolve";
  case HighScoreStatus::ConnectFailed:
    return "Error: connect()";
  case HighScoreStatus::InvalidReply:
    return "Error: Invalid Response";
  }
  return "";
}

// A null text or one without a record is passed over, which lets the views run with gaps in the
// list.
void SetVisible(CPauseMenuText* text, bool visible) {
  if (text != nullptr && text->record != nullptr) {
    text->record->visible = visible ? 1 : 0;
  }
}

void SetText(CPauseMenuText* text, const char* content) {
  if (text != nullptr) {
    text->SetText(content);
  }
}

} // namespace

CHighScoresState::CHighScoresState() {
  exchange_.emplace();
}

CHighScoresState& CHighScoresState::GetInstance() {
  static CHighScoresState state;
  return state;
}

void CHighScoresState::UseServer(const HighScoreServer& server) {
  // The old exchange is destroyed before the new one is built, so the two never exist together. A
  // reference taken earlier from Exchange ends with it.
  exchange_.reset();
  exchange_.emplace(server);
}

// The order of the calls has to match the Line values: name and score for each row, then the
// high-score, try-again and status lines. A null from the pool is kept in the list, as dropping it
// would shift every later index.
void CHighScoresState::CreateTexts() {
  const auto add = [&](const char* content, float x, float y) {
    texts_.push_back(PoolNew<CPauseMenuText>(content, x, y, 0.0f, 0.0f, 0u));
  };
  for (std::size_t row = 0; row < kHighScoreRows; ++row) {
    const float y = kFirstRowY + kRowStep * static_cast<float>(row);
    add("Rur Vuvuzezori", kNameX, y);
    add("1000000", kScoreX, y);
  }
  // Two steps below the tenth row: 0.2 + 11 * 0.0625 = 0.8875, the last row being at 0.7625.
  add("You got a high score!", kNameX, kFirstRowY + 11.0f * kRowStep);
  if (CPauseMenuText* const line = texts_[kHighScoreLine]) {
    line->SetColour(1.0f, 1.0f, 0.0f, 1.0f);
    SetVisible(line, false);
  }
  add("Try Again Later", kLineX, kStatusY + kRowStep);
  add("Connecting...", kLineX, kStatusY);
}

void CHighScoresState::Enter() {
  CreateTexts();
  StartMenuMusic();
  for (CPauseMenuText* const text : texts_) {
    FitMenuText(text);
  }
  CMainMenuState::GetInstance().HideMenu();
  // Started last, when the texts that will show its progress are in place.
  exchange_->StartFetch();
}

void CHighScoresState::StartWorker(std::string_view escapedName, std::int32_t score) {
  exchange_->StartWorker(escapedName, score);
}

void CHighScoresState::Input() {
  const CDIKeyboard* const keyboard = MenuKeyboard();
  if (keyboard == nullptr) {
    return;
  }
  if (!keyboard->WasPressed(plat::keys::Escape) && !keyboard->WasPressed(plat::keys::Enter) &&
      !keyboard->WasPressed(plat::keys::Space)) {
    return;
  }
  PlayMenuSound(kBackSound);
  // The state is static, so it can still be used after the pop, unlike the credits state, which is
  // gone by then.
  CGame::GetInstance()->PopState(this);
  ClearMenuInputState();
  if (rollCredits_) {
    // Exit has just shown the main menu again, so it is hidden once more before the credits go on
    // top.
    CMainMenuState::GetInstance().HideMenu();
    CGame::GetInstance()->PushState(CCreditsState::GetInstance());
    // Cleared so that the next visit to the table leads back to the menu.
    rollCredits_ = false;
  }
}

void CHighScoresState::ShowStatus() {
  const HighScoreStatus status = exchange_->Status();
  SetText(texts_[kStatusLine], StatusText(status));
  // The sign of the status as a signed byte decides: a negative one brings up the try-again line,
  // the others take it away.
  SetVisible(texts_[kTryAgainLine], static_cast<std::int8_t>(status) < 0);
  for (std::size_t i = 0; i < kRowTextCount; ++i) {
    SetVisible(texts_[i], false);
  }
}

void CHighScoresState::ShowTable() {
  HighScoreTable table;
  bool newHighScore = false;
  if (!exchange_->ReadTable(table, newHighScore)) {
    return; // the worker holds the table: next frame
  }
  SetText(texts_[kStatusLine], "Online Leaderboard");
  for (std::size_t row = 0; row < kHighScoreRows; ++row) {
    // A text holds 99 characters: a longer name shows its first 99.
    SetText(texts_[2 * row], table[row].name);
    // Room for the longest 32-bit value, eleven characters with the sign, and its terminator.
    char score[32];
    std::snprintf(score, sizeof(score), "%i", table[row].score);
    SetText(texts_[2 * row + 1], score);
  }
  for (std::size_t i = 0; i < kRowTextCount; ++i) {
    SetVisible(texts_[i], true);
  }
  SetVisible(texts_[kHighScoreLine], newHighScore);
  // A reply in before the first frame found the line as it was made: shown.
  SetVisible(texts_[kTryAgainLine], false);
}

void CHighScoresState::Update(float frameTime) {
  CMainMenuState::GetInstance().Update(frameTime);
  // The views index the list without a check, so they run only while it is complete; after Exit it
  // is empty.
  if (texts_.size() != kTextCount) {
    return;
  }
  if (exchange_->BusyOrFailed()) {
    ShowStatus();
  } else {
    ShowTable();
  }
}

void CHighScoresState::Exit() {
  CMainMenuState::GetInstance().ShowMenu();
  exchange_->Stop();
  for (CPauseMenuText* const text : texts_) {
    PoolDelete(text);
  }
  texts_.clear();
}
