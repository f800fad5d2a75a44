// Seeds of fuzz_high_score_reply: replies of the score service as the exchange reads
// them: a full table, a table that reports a new high score, a short one, a row
// without its TAB, and a reply without markers.
#include <string>

#include "fuzz/support/SeedSet.h"

namespace {

std::string Table(int rows, const std::string& before) {
  std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + before + "SCORE_OUTPUT_BEGIN\n";
  for (int i = 0; i < rows; ++i) {
    reply += std::to_string(100000 - i * 1500) + "\tplayer" + std::to_string(i) + "\n";
  }
  return reply + "SCORE_OUTPUT_END\n";
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.Add("ten-rows", Table(10, ""));
  seeds.Add("new-high-score", Table(10, "HIGH_SCORE_GET\n"));
  seeds.Add("three-rows", Table(3, ""));
  seeds.Add("row-without-tab",
            std::string_view("SCORE_OUTPUT_BEGIN\n1500\tAnn\n1400 Bob\nSCORE_OUTPUT_END\n"));
  seeds.Add("no-markers", std::string_view("HTTP/1.0 500 Internal Server Error\r\n\r\n"));
}
