// Seeds of fuzz_score_request: requests as the score service reads them off a
// connection: the game's fetch and submissions (with escapes, the longest name, the
// highest score), a request of an ordinary HTTP client, and refusals: a wrong token,
// keys out of order, a banned word, a score out of range, garbage and a request cut
// short.
#include <string>

#include "fuzz/support/SeedSet.h"

namespace {

std::string Game(const std::string& query) {
  return "GET  /QMR_HIGH_SCORE.php?" + query + " HTTP/1.0\r\nHost: 127.0.0.1:28061\r\n\r\n" + '\0';
}

std::string Submit(const std::string& name, const std::string& score) {
  return Game("Name=" + name + "&Score=" + score + "&Auth=k7#Qp2vL9x!T&Submit=1");
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.Add("fetch", Game("Auth=k7#Qp2vL9x!T&Submit=0"));
  seeds.Add("submission", Submit("bob", "1500"));
  seeds.Add("escaped-name", Submit("a%20b%21%2A", "42"));
  seeds.Add("longest-name-highest-score", Submit("abcdefghijklmnop", "9999999"));
  seeds.Add("ordinary-client",
            std::string_view("GET /QMR_HIGH_SCORE.php?Auth=k7%23Qp2vL9x%21T&Submit=0 HTTP/1.1\r\n"
                             "Host: localhost\r\nUser-Agent: x\r\nAccept: */*\r\n\r\n"));
  seeds.Add("wrong-token", Game("Auth=k7#Qp2vL9x!X&Submit=0"));
  seeds.Add("keys-out-of-order", Game("Score=1&Name=bob&Auth=k7#Qp2vL9x!T&Submit=1"));
  seeds.Add("banned-word", Submit("xpissx", "1"));
  seeds.Add("score-out-of-range", Submit("bob", "10000000"));
  seeds.Add("garbage", std::string_view("\x16\x03\x01\x02\x00\x01\xfc\x03\x03", 9));
  seeds.Add("cut-short", std::string_view("GET  /QMR_HIGH_SCORE.php?Name=bob&Sco"));
}
