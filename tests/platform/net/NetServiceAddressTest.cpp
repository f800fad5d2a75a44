/*
 * Checks how a host[:port] text is split into host, port and Host-header text, and which address
 * the high scores use. Each table row pairs a text with the parts it must give, or with nothing
 * when it must be refused, and the parameterized test parses it with one fixed default port. A
 * separate test covers the score service, which turns to the local address when its setting is
 * null, empty or unusable.
 */
#include "platform/net/NetServiceAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The HostOnly row spells this port out in its expected port and header, so the two must change
// together.
constexpr std::uint16_t kDefaultPort = 4321;

struct AddressCase {
  const char* name;
  const char* text;
  // Holds nothing for a text that must be refused.
  std::optional<plat::NetServiceAddress> expected;
};

plat::NetServiceAddress Address(const char* host, std::uint16_t port, const char* header) {
  return {host, port, header};
}

// The header carries the port unless it is 80, which is HTTP's default. The limits are tried on
// both sides: 65535 is taken, 65536 and 0 are not.
const AddressCase kAddressCases[] = {
    {"HostOnly", "scores.example.test", Address("scores.example.test", 4321, "scores.example.test:4321")},
    {"HostAndPort", "scores.example.test:8080",
     Address("scores.example.test", 8080, "scores.example.test:8080")},
    {"HttpPortLeftOutOfTheHeader", "scores.example.test:80",
     Address("scores.example.test", 80, "scores.example.test")},
    {"DottedAddress", "127.0.0.1:28061", Address("127.0.0.1", 28061, "127.0.0.1:28061")},
    {"HighestPort", "h:65535", Address("h", 65535, "h:65535")},
    {"Empty", "", std::nullopt},
    {"PortWithoutHost", ":80", std::nullopt},
    {"ColonWithoutPort", "host:", std::nullopt},
    {"PortZero", "host:0", std::nullopt},
    {"PortTooHigh", "host:65536", std::nullopt},
    {"PortNotANumber", "host:http", std::nullopt},
    {"SignedPort", "host:+80", std::nullopt},
    {"TwoColons", "host:80:81", std::nullopt},
    {"BlankInHost", "score host", std::nullopt},
    {"Scheme", "http://host", std::nullopt},
    {"Path", "host/scores", std::nullopt},
};

class NetServiceAddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(NetServiceAddressParse, TakesHostAndPortOrNothing) {
  const AddressCase& c = GetParam();
  const std::optional<plat::NetServiceAddress> got = plat::ParseNetServiceAddress(c.text, kDefaultPort);
  // Has to stop the test on a mismatch: if a text were taken that should be refused, the checks
  // below would read an empty expected value.
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(got->host, c.expected->host);
    EXPECT_EQ(got->port, c.expected->port);
    EXPECT_EQ(got->hostHeader, c.expected->hostHeader);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, NetServiceAddressParse, testing::ValuesIn(kAddressCases),
                         [](const testing::TestParamInfo<AddressCase>& info) {
                           // GoogleTest accepts letters, digits and underscores in these names and
                           // wants them unique, so the row names have no blanks.
                           return std::string(info.param.name);
                         });

TEST(ScoreServiceAddress, IsQuillScoresOrTheLocalServiceAtItsDefaultPort) {
  const std::string local = "127.0.0.1:" + std::to_string(plat::kScoreServiceDefaultPort);
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would leave the list without a common type.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const plat::NetServiceAddress address = plat::ScoreServiceAddress(unset);
    EXPECT_EQ(address.host, "127.0.0.1");
    EXPECT_EQ(address.port, plat::kScoreServiceDefaultPort);
    EXPECT_EQ(address.hostHeader, local);
  }
  const plat::NetServiceAddress named = plat::ScoreServiceAddress("scores.example.test:9000");
  EXPECT_EQ(named.host, "scores.example.test");
  EXPECT_EQ(named.port, 9000);
  // A value that names no service falls back to the local one, as an unset one does.
  testing::internal::CaptureStderr();
  const plat::NetServiceAddress bad = plat::ScoreServiceAddress("scores example");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bad.hostHeader, local);
  // Said once per process, so only the first of the tests that pass a bad value sees it.
  if (!said.empty()) {
    EXPECT_EQ(said, "quillmere: QUILL_SCORES=scores example is not host[:port]; the high scores ask " + local + "\n");
  }
}

} // namespace
