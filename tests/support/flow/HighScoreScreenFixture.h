#pragma once

#include "engine/render/CBitTextRecord.h"
#include "flow/highscores/HighScoreRequest.h"
#include "flow/highscores/HighScoreServer.h"
#include "flow/menus/CPauseMenuText.h"
#include "flow/states/CHighScoresState.h"
#include "support/flow/FrontEndFixture.h"
#include "support/platform/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quill::test {

// The score service's Host header in these tests.
inline constexpr std::string_view kTestWebHost = "scores.example.test";
// No exchange of the screens' tests may take longer.
inline constexpr std::uint32_t kScreenExchangeEndsWithinMs = 20000;

// 127.0.0.1 at `port`, with short time-outs.
inline HighScoreServer LoopbackScoreServer(std::uint16_t port, std::uint32_t receiveTimeoutMs = 5000) {
  return HighScoreServer{"127.0.0.1", std::string(kTestWebHost), port, 2000, receiveTimeoutMs};
}

// What the server must have read: the request with its terminating zero.
inline std::string SentRequest(const std::optional<HighScoreSubmission>& submission) {
  const std::string request = BuildHighScoreRequest(kTestWebHost, submission);
  return std::string(request.c_str(), request.size() + 1);
}

// The high-scores and name-entry screens run in the front end, their exchanges pointed
// at a server of the test's own; the game's own service is put back afterwards.
class HighScoreScreenTest : public FrontEndTest {
protected:
  void TearDown() override {
    FrontEndTest::TearDown();
    Table().SetRollCredits(false);
    Table().UseServer(GameHighScoreServer());
  }

  static CHighScoresState& Table() { return CHighScoresState::GetInstance(); }

  void UseServer(const HighScoreServer& server) { Table().UseServer(server); }

  // The worker has ended (bounded by the time-outs), and one frame has shown its outcome.
  void FinishExchange() {
    ASSERT_TRUE(Table().Exchange().WaitForExchange(kScreenExchangeEndsWithinMs));
    Frame();
  }

  // Frames until the exchange has sent its request to `server` and awaits the reply,
  // and one more that shows it.
  void WaitUntilConnected(const LoopbackServer& server) {
    ASSERT_TRUE(server.WaitForRequests(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Table().Exchange().Status() != HighScoreStatus::Connected) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never connected";
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Frame();
  }

  // The request of the first connection the server has recorded whose request holds
  // `part`; empty when none comes in time.
  static std::string RequestHolding(const LoopbackServer& server, std::string_view part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      for (const LoopbackConnection& c : server.Connections()) {
        if (c.request.find(part) != std::string::npos) {
          return c.request;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static std::string TextOf(const CPauseMenuText* text) {
    return text != nullptr && text->record != nullptr ? text->record->text : "<none>";
  }
  static bool Visible(const CPauseMenuText* text) {
    return text != nullptr && text->record != nullptr && text->record->visible != 0;
  }
  static std::string Line(std::size_t line) { return TextOf(Table().Texts().at(line)); }
  static bool LineVisible(std::size_t line) { return Visible(Table().Texts().at(line)); }
};

} // namespace quill::test
