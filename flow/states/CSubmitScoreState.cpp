/*
 * Takes the player's name after a win and hands it, with the score, to the high-scores screen.
 * EnterAfterWin puts the main menu below and this state on top. Input then edits name_, and Update
 * copies it into the name line on the next frame. Submit either swaps this state for the score
 * table or writes the reason for the refusal over the hint, which Update puts back once the
 * message has had its time.
 */
#include "flow/states/CSubmitScoreState.h"

#include "engine/base/CPoolDeleter.h"
#include "engine/core/CGame.h"
#include "engine/input/CDIKeyboard.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/highscores/ScoreName.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/menus/MenuServices.h"
#include "flow/states/CHighScoresState.h"
#include "flow/states/CMainMenuState.h"
#include "platform/input/KeyCodes.h"

namespace {

constexpr float kLineX = 0.1f;
constexpr float kPromptY = 0.1f;
// A line is 48 pixels of a screen 768 high, 0.0625 of it: the name lies at 0.1625 and the hint,
// three steps below the prompt, at 0.2875.
constexpr float kLineStep = 48.0f / 768.0f;
constexpr char kHint[] = "Press Enter when done";

void SetText(CPauseMenuText* text, const char* content) {
  if (text != nullptr) {
    text->SetText(content);
  }
}

} // namespace

CSubmitScoreState& CSubmitScoreState::GetInstance() {
  static CSubmitScoreState state;
  return state;
}

void CSubmitScoreState::EnterAfterWin(std::int32_t score) {
  CSubmitScoreState& entry = GetInstance();
  entry.SetScore(score);
  CGame* const game = CGame::GetInstance();
  game->ChangeState(&CMainMenuState::GetInstance());
  CHighScoresState::GetInstance().SetRollCredits(true);
  game->PushState(&entry);
}

void CSubmitScoreState::Enter() {
  StartMenuMusic();
  texts_.push_back(PoolNew<CPauseMenuText>("Enter Your Name:", kLineX, kPromptY, 0.0f, 0.0f, 0u));
  texts_.push_back(PoolNew<CPauseMenuText>("", kLineX, kPromptY + kLineStep, 0.0f, 0.0f, 0u));
  texts_.push_back(PoolNew<CPauseMenuText>(kHint, kLineX, kPromptY + 3.0f * kLineStep, 0.0f, 0.0f, 0u));
  name_.clear();
  messageTimer_ = 0.0f;
  showsMessage_ = false;
  for (CPauseMenuText* const text : texts_) {
    FitMenuText(text);
  }
  CMainMenuState::GetInstance().HideMenu();
}

void CSubmitScoreState::ShowMessage(const std::string& message) {
  messageTimer_ = kMessageTime;
  showsMessage_ = true;
  // The lines exist only between Enter and Exit, so the count is checked before one is indexed.
  if (texts_.size() == kTextCount) {
    SetText(texts_[kHintLine], message.c_str());
  }
}

void CSubmitScoreState::Submit() {
  const ScoreNameCheck check = CheckScoreName(name_);
  if (!check.accepted) {
    ShowMessage(check.message);
    return;
  }
  escapedName_ = check.escaped;
  CGame* const game = CGame::GetInstance();
  CHighScoresState& table = CHighScoresState::GetInstance();
  game->PopState(this);
  // Exit shows the menu again, so it has to be hidden once more before the table opens over it.
  CMainMenuState::GetInstance().HideMenu();
  game->PushState(&table);
  table.StartWorker(escapedName_, score_);
}

void CSubmitScoreState::Input() {
  CDIKeyboard* const keyboard = MenuKeyboard();
  if (keyboard == nullptr) {
    return;
  }
  if (keyboard->WasPressed(plat::keys::Enter)) {
    Submit();
    return;
  }
  if (keyboard->WasPressed(plat::keys::Escape)) {
    // The win's way to the table ends here: left set, the flag would roll the credits
    // after whatever visit to the table the menu makes next.
    CHighScoresState::GetInstance().SetRollCredits(false);
    CGame::GetInstance()->PopState(this);
    return;
  }
  if (keyboard->WasPressed(plat::keys::Backspace)) {
    EraseScoreNameChar(name_);
  }
  const bool shift =
      keyboard->IsKeyDown(plat::keys::LeftShift) || keyboard->IsKeyDown(plat::keys::RightShift);
  if (const char typed = keyboard->GetTypedChar(); typed != 0) {
    AppendScoreNameChar(name_, typed, shift);
  }
}

void CSubmitScoreState::Update(float frameTime) {
  CMainMenuState::GetInstance().Update(frameTime);
  if (texts_.size() != kTextCount) {
    return;
  }
  SetText(texts_[kNameLine], name_.c_str());
  if (showsMessage_) {
    // The frame in which the time runs out only clears the flag; the hint itself returns with the
    // next Update.
    messageTimer_ -= frameTime;
    if (messageTimer_ < 0.0f) {
      messageTimer_ = 0.0f;
      showsMessage_ = false;
    }
  } else {
    SetText(texts_[kHintLine], kHint);
  }
}

void CSubmitScoreState::Exit() {
  CMainMenuState::GetInstance().ShowMenu();
  for (CPauseMenuText* const text : texts_) {
    PoolDelete(text);
  }
  texts_.clear();
}
