#include "flow/highscores/HighScoreServer.h"

HighScoreServer GameHighScoreServer() {
  return HighScoreServer{std::string(kHighScoreHostName), std::string(kHighScoreWebHost), kHighScorePort,
                         kHighScoreConnectTimeoutMs, kHighScoreReceiveTimeoutMs};
}
