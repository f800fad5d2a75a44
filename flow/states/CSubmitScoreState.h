#pragma once

#include "engine/core/IGameState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CPauseMenuText;

// Name entry for the online table, over the main menu after the last level was won.
// The player types up to 16 characters; Return checks the name, and a good one goes
// with the score to the high-scores screen, which submits it. A refused name shows why
// for two seconds in place of the hint. Escape leaves without submitting.
class CSubmitScoreState final : public IGameState {
public:
  enum Line : std::size_t { kPromptLine, kNameLine, kHintLine, kTextCount };
  static constexpr float kMessageTime = 2.0f;

  static CSubmitScoreState& GetInstance();

  // The way from the won last level: the score is kept, the game changes to the main
  // menu, the table is told to roll the credits when it is left, and name entry opens
  // over the menu.
  static void EnterAfterWin(std::int32_t score);

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override;

  void SetScore(std::int32_t score) { score_ = score; }
  std::int32_t Score() const { return score_; }
  const std::string& Name() const { return name_; }
  // The name as it was last handed on, escaped for a URL.
  const std::string& EscapedName() const { return escapedName_; }
  bool ShowsMessage() const { return showsMessage_; }

  // Null entries stand for what the pool had no room for.
  const std::vector<CPauseMenuText*>& Texts() const { return texts_; }

private:
  CSubmitScoreState() = default;

  void Submit();
  void ShowMessage(const std::string& message);

  std::vector<CPauseMenuText*> texts_;
  std::string name_;
  std::int32_t score_ = 0;
  std::string escapedName_;
  float messageTimer_ = 0.0f;
  bool showsMessage_ = false;
};
