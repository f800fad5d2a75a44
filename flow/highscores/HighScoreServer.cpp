/*
 * Joins the platform's current score service address with the game's fixed time-outs.
 */
#include "flow/highscores/HighScoreServer.h"

#include "platform/net/NetServiceAddress.h"

HighScoreServer GameHighScoreServer() {
  const plat::NetServiceAddress service = plat::CurrentScoreServiceAddress();
  // Filled by position: the struct has connect and receive before resolve.
  return HighScoreServer{service.host,
                         service.hostHeader,
                         service.port,
                         kHighScoreConnectTimeoutMs,
                         kHighScoreReceiveTimeoutMs,
                         kHighScoreResolveTimeoutMs};
}
