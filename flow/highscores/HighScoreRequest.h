#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The fixed token every request carries; the service decides what it is worth.
inline constexpr std::string_view kHighScoreAuthToken = "k7#Qp2vL9x!T";

// A score to submit, its name already escaped for a URL; names are cut to 255
// characters before they are sent.
struct HighScoreSubmission {
  std::string name;
  std::int32_t score = 0;
};

// The request of one exchange: a fetch of the table, or a submission (whose reply
// carries the table as well). The text is sent with its terminating zero byte.
std::string BuildHighScoreRequest(std::string_view webHost,
                                  const std::optional<HighScoreSubmission>& submission);
