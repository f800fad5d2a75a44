#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The online table holds ten rows, best first.
inline constexpr std::size_t kHighScoreRows = 10;
// The longest name a row keeps; longer names in a reply are cut to it.
inline constexpr std::size_t kHighScoreNameLength = 255;
// The most of a row's name the table screen shows: its text items hold no more.
inline constexpr std::size_t kHighScoreShownNameLength = 99;

struct HighScoreRow {
  std::int32_t score = 0;
  char name[kHighScoreNameLength + 1] = {}; // zero-terminated
};

using HighScoreTable = std::array<HighScoreRow, kHighScoreRows>;

// Where an exchange with the score service stands. The numbers are those the
// high-scores screen keys its status texts on.
enum class HighScoreStatus : std::int8_t {
  Started = 0,          // the worker runs and has not connected yet
  Connected = 1,        // the request is out; the reply is awaited or has been read
  NetFailed = -1,       // the sockets could not be started
  NoSocket = -2,        // no socket to be had
  HostNotResolved = -3, // the service's name gave no address
  ConnectFailed = -4,   // refused, unreachable or timed out
  InvalidReply = -5,    // no markers, or a malformed row
};
