/*
 * Builds the text of one HTTP GET: name and score first when there is a submission, then the token
 * and a Submit flag of 1 or 0, then the Host header and the blank line that ends the request.
 */
#include "flow/highscores/HighScoreRequest.h"

#include "flow/highscores/HighScoreTypes.h"

#include <algorithm>

std::string BuildHighScoreRequest(std::string_view webHost,
                                  const std::optional<HighScoreSubmission>& submission) {
  // Two blanks after the method: the service has always been sent it that way.
  std::string request = "GET  /QMR_HIGH_SCORE.php?";
  if (submission) {
    const std::string_view name = submission->name;
    request += "Name=";
    // Only the length is handled here: a 300-character name goes out as its first 255.
    request += name.substr(0, std::min(name.size(), kHighScoreNameLength));
    request += "&Score=";
    request += std::to_string(submission->score);
    request += '&';
  }
  request += "Auth=";
  request += kHighScoreAuthToken;
  request += submission ? "&Submit=1" : "&Submit=0";
  request += " HTTP/1.0\r\nHost: ";
  request += webHost;
  request += "\r\n\r\n";
  return request;
}
