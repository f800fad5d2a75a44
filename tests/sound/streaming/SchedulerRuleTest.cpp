// The order in which the I/O thread serves its streams.
#include "sound/core/streaming/SndSchedulerRule.h"

#include <gtest/gtest.h>

namespace {

// One comparison: does `candidate` replace `best`, the choice so far? Both are written as
// signalled, deadline, priority, time waited. With `restricted` set the signal is left out of the
// comparison.
struct RuleCase {
  const char* what;
  SndSchedCandidate candidate;
  SndSchedCandidate best;
  bool restricted;
  bool prefers;
};

TEST(SndSchedulerRule, Table) {
  const RuleCase cases[] = {
      {"signalled beats unsignalled with a smaller deadline",
       {true, 50, 50, 0},
       {false, 10, 50, 0},
       false,
       true},
      {"unsignalled never replaces signalled", {false, 0, 100, 99}, {true, 90, 10, 0}, false, false},
      {"restricted pass ignores the signal", {false, 10, 50, 0}, {true, 90, 50, 0}, true, true},
      {"smaller deadline wins", {true, 10, 50, 0}, {true, 20, 50, 0}, false, true},
      {"equal deadline keeps the first", {true, 20, 50, 0}, {true, 20, 50, 0}, false, false},
      {"deadline 0 beats a positive one", {true, 0, 10, 0}, {true, 5, 90, 0}, false, true},
      {"deadline 0: higher priority wins", {true, 0, 60, 0}, {true, 0, 50, 100}, false, true},
      {"deadline 0: lower priority loses", {true, 0, 40, 100}, {true, 0, 50, 0}, false, false},
      {"deadline 0, equal priority: longer wait wins", {true, 0, 50, 30}, {true, 0, 50, 20}, false, true},
      {"deadline 0, equal priority: shorter wait loses", {true, 0, 50, 10}, {true, 0, 50, 20}, false, false},
      {"positive deadline never beats deadline 0", {true, 1, 100, 100}, {true, 0, 0, 0}, false, false},
  };
  for (const RuleCase& c : cases) {
    // A tie must give false, so the stream looked at first keeps its place. Priority and wait are
    // shown deciding at deadline 0, in that order: priority 60 with no wait beats priority 50 with
    // a wait of 100.
    EXPECT_EQ(SndSchedulerPrefers(c.candidate, c.best, c.restricted), c.prefers) << c.what;
  }
}

} // namespace
