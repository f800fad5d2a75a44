#pragma once

#include "engine/core/IGameState.h"
#include "flow/highscores/CHighScoreExchange.h"
#include "flow/highscores/HighScoreServer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class CPauseMenuText;

// The online top ten over the main menu. Entering fetches the table on the exchange's
// worker; until the reply is in, or after the exchange failed, a status line shows
// where it stands, and then the ten rows do. Escape, Return or Space leave it, which
// stops the worker; reached after the last level was won, leaving rolls the credits.
class CHighScoresState final : public IGameState {
public:
  // The texts, in list order: name and score of each row, then the lines below.
  static constexpr std::size_t kRowTextCount = 2 * kHighScoreRows;
  enum Line : std::size_t { kHighScoreLine = kRowTextCount, kTryAgainLine, kStatusLine, kTextCount };

  static CHighScoresState& GetInstance();

  void Enter() override;
  void Input() override;
  void Update(float frameTime) override;
  void Render() override {}
  void Exit() override;

  // Replaces the running exchange by the submission of a score; the name is escaped
  // for a URL already.
  void StartWorker(std::string_view escapedName, std::int32_t score);

  // Set on the way from the won last level: leaving the table rolls the credits.
  void SetRollCredits(bool roll) { rollCredits_ = roll; }
  bool RollCredits() const { return rollCredits_; }

  // Where the exchanges go from now on; only while the screen is not on the stack.
  void UseServer(const HighScoreServer& server);
  CHighScoreExchange& Exchange() { return *exchange_; }

  // Null entries stand for what the pool had no room for.
  const std::vector<CPauseMenuText*>& Texts() const { return texts_; }

private:
  CHighScoresState();

  void CreateTexts();
  void ShowStatus();
  void ShowTable();

  std::optional<CHighScoreExchange> exchange_;
  std::vector<CPauseMenuText*> texts_;
  bool rollCredits_ = false;
};
