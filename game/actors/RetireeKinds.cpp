/*
 * Holds the constants of the three retiree kinds and the lookups into them. Kinds count from 1 and
 * table rows from 0, so each lookup subtracts one or switches on the kind.
 */
#include "game/actors/RetireeKinds.h"

namespace {

// Rows stand in kind order. The third has null in clip slots 9 and 10, so code that goes through
// the slots must allow for a missing name.
const std::array<RetireeKind, 3> kKinds = {{
    {9.0f,
     45.0f,
     7,
     "joint187",
     {"WaddlerWalk", "WaddlerIdle", "WaddlerSpin", "WaddlerBounce", "WaddlerEatStart", "WaddlerEatIdle",
      "WaddlerDance", "WaddlerShock", "WaddlerStun", "WaddlerRotateCW", "WaddlerRotateCCW", "WaddlerPush"},
     15.0f,
     30.0f,
     60.0f,
     25},
    {18.0f,
     40.0f,
     8,
     "joint60",
     {"WalkerWalk", "WalkerIdle", "WalkerSpin", "WalkerBump", "WalkerEatStart", "WalkerEat", "WalkerDance",
      "WalkerShock", "WalkerStun", "WalkerRotateCW", "WalkerRotateCCW", "WalkerPush"},
     20.0f,
     40.0f,
     80.0f,
     32},
    {11.0f,
     38.0f,
     9,
     "joint96",
     {"WheelerWalk", "WheelerIdle", "WheelerSpin", "WheelerBounce", "WheelerEatStart", "WheelerEatIdle",
      "WheelerDance", "WheelerShock", "WheelerStun", nullptr, nullptr, "WheelerPush"},
     30.0f,
     60.0f,
     120.0f,
     40},
}};

struct Rate {
  float speed;
  float rate;
};

} // namespace

const RetireeKind& KindTable(std::int32_t kind) {
  return kKinds[static_cast<std::size_t>(kind - 1)];
}

float WalkClipRate(std::int32_t kind, float speed) {
  // Within a table the rate grows in proportion to the speed: kWalker is speed / 20 (60 gives
  // 3.0), kWheeler speed / 60 (75 gives 1.25). A speed changed in kKinds needs its row here too.
  static constexpr Rate kWaddler[] = {{15.0f, 0.775f}, {30.0f, 1.55f}, {60.0f, 3.1f}, {75.0f, 3.875f}};
  static constexpr Rate kWalker[] = {
      {20.0f, 1.0f}, {40.0f, 2.0f}, {60.0f, 3.0f}, {75.0f, 3.75f}, {80.0f, 4.0f}};
  static constexpr Rate kWheeler[] = {{30.0f, 0.5f}, {60.0f, 1.0f}, {75.0f, 1.25f}, {120.0f, 2.0f}};
  auto find = [speed](const auto& table) {
    for (const Rate& r : table) {
      // Exact comparison: a speed must equal a listed value, as 31 is not interpolated and gives
      // 0.
      if (r.speed == speed) {
        return r.rate;
      }
    }
    return 0.0f;
  };
  switch (kind) {
  case 1:
    return find(kWaddler);
  case 2:
    return find(kWalker);
  case 3:
    return find(kWheeler);
  default:
    return 0.0f;
  }
}

std::int32_t AttractedSound(std::int32_t distractionKind, std::int32_t kind) {
  static constexpr std::int32_t kSounds[4][3] = {{23, 30, 38}, {21, 28, 36}, {22, 29, 37}, {24, 31, 39}};
  if (kind < 1 || kind > 3 || distractionKind < 0) {
    return -1;
  }
  // Distraction kind 4 with retiree kind 2 reads row 3, column 1: sound 31.
  const std::int32_t row = distractionKind < 3 ? distractionKind : 3;
  return kSounds[row][kind - 1];
}
