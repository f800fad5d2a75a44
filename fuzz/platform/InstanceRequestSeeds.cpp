// Seeds of fuzz_instance_requests: what a second start of the game sends to the running
// one (asked whether it is minimised, then to restore and to come to the front), each
// request alone and repeated, and bytes that are no request.
#include "fuzz/support/SeedSet.h"
#include "platform/window/InstanceAddress.h"

#include <string>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  const std::string handOver{plat::kInstanceAskMinimized, plat::kInstanceAskRestore, plat::kInstanceAskFront};
  seeds.Add("hand_over", handOver);
  seeds.Add("hand_over_not_minimised", std::string{plat::kInstanceAskMinimized, plat::kInstanceAskFront});
  seeds.Add("asked_minimised", std::string(1, plat::kInstanceAskMinimized));
  seeds.Add("restore", std::string(1, plat::kInstanceAskRestore));
  seeds.Add("front", std::string(1, plat::kInstanceAskFront));
  seeds.Add("hand_over_three_times", handOver + handOver + handOver);
  seeds.Add("answers_sent_as_requests", std::string{plat::kInstanceYes, plat::kInstanceNo});
  seeds.Add("nul_and_high_bytes", std::string{'\0', '\x80', '\xff', plat::kInstanceAskFront});
}
