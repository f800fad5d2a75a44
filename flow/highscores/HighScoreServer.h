#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the score service is and how long an exchange with it may wait.
struct HighScoreServer {
  std::string hostName; // the name resolved to the address connected to
  std::string webHost;  // the name the request's Host header carries
  std::uint16_t port = 80;
  std::uint32_t connectTimeoutMs = 0;
  // For the whole reply, however many pieces it comes in.
  std::uint32_t receiveTimeoutMs = 0;
};

// The game's service. None is set up yet: the name lies under the reserved top-level
// name "invalid", so an exchange fails at once with HostNotResolved and contacts no one.
inline constexpr std::string_view kHighScoreHostName = "scores.quillmere.invalid";
inline constexpr std::string_view kHighScoreWebHost = "scores.quillmere.invalid";
inline constexpr std::uint16_t kHighScorePort = 80;
inline constexpr std::uint32_t kHighScoreConnectTimeoutMs = 5000;
inline constexpr std::uint32_t kHighScoreReceiveTimeoutMs = 5000;

HighScoreServer GameHighScoreServer();
