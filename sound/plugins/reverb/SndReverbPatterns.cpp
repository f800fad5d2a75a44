/*
 * Generates early-reflection taps from a short outline per pattern. The first lookup with a valid
 * index makes the whole table: for each pattern and side, VoiceSide spreads the tap times between
 * the outline's first and last frame and draws levels and signs from a generator with its own
 * seed. Fixed seeds give the same taps on each run, and later lookups just index the finished
 * table.
 */
#include "sound/plugins/reverb/SndReverbPatterns.h"

#include <array>
#include <cmath>

#include "sound/plugins/reverb/SndReverbRandom.h"

namespace SND {
namespace {

// Each side of a pattern as it was voiced: tap count and the first and last tap times,
// in frames at 48000 Hz (taps fall on whole frames at that rate).
struct PatternOutline {
  const char16_t* name;
  uint32_t leftCount, rightCount;
  uint32_t leftFirst, rightFirst, leftLast, rightLast;
};

// A row's place is the pattern index and also sets its seeds, so inserting or moving a row changes
// the voicing of every row that shifts.
constexpr PatternOutline kOutlines[kSndReverbPatternCount] = {
    {u"Bright Chamber", 63, 63, 1, 1, 4589, 4643},     {u"Dark Chamber", 31, 31, 1, 1, 4794, 4795},
    {u"Concrete Venue 1", 47, 50, 1, 1, 4754, 4754},   {u"Concrete Venue 2", 47, 48, 1, 1, 4754, 4754},
    {u"Night Club", 64, 64, 1092, 1092, 4296, 4503},   {u"Warehouse", 44, 47, 1, 1, 4673, 4799},
    {u"Small Church", 63, 64, 2080, 2618, 6850, 6859}, {u"Medium Church", 59, 61, 2404, 3027, 7200, 7172},
    {u"Large Church", 48, 50, 3033, 3820, 7755, 7816}, {u"Cathedral", 8, 9, 3163, 6637, 7378, 7905},
    {u"Short Dark Hall", 64, 64, 1, 1, 3244, 2817},    {u"Long Dark Hall", 39, 38, 1, 1, 4737, 4737},
    {u"Bright Hall", 38, 37, 574, 646, 5292, 5362},    {u"Small Hall", 44, 49, 1, 1, 1927, 2045},
    {u"Medium Hall", 64, 64, 1, 1, 4367, 4798},        {u"Large Hall", 32, 34, 1481, 1409, 5954, 5812},
    {u"Lecture Hall", 38, 38, 1, 1, 4737, 4737},       {u"Recital Hall", 34, 38, 543, 615, 5008, 5080},
    {u"Small Plate", 64, 64, 188, 177, 1934, 1807},    {u"Medium Plate", 64, 64, 188, 177, 1934, 1807},
    {u"Large Plate", 64, 64, 188, 177, 1875, 1905},    {u"Vocal Plate", 56, 59, 355, 427, 4944, 5086},
    {u"Small Room", 64, 64, 556, 556, 3369, 3983},     {u"Large Room", 63, 63, 1332, 1332, 5975, 6047},
    {u"Bathroom", 59, 57, 1, 1, 2908, 2675},           {u"Bedroom", 47, 49, 1, 1, 875, 898},
    {u"Tiled Room", 64, 64, 1041, 1041, 4772, 4517},   {u"Phone Booth", 64, 64, 188, 188, 2175, 2200},
    {u"Pool", 61, 61, 1519, 1519, 6201, 6020},         {u"Gym", 61, 61, 1362, 1362, 5992, 5958},
    {u"Garage", 64, 64, 829, 829, 4493, 4680},
};

struct SideTaps {
  std::array<SndReverbTap, kSndReverbMaxTaps> taps{};
};

struct PatternTable {
  std::array<SideTaps, kSndReverbPatternCount> left;
  std::array<SideTaps, kSndReverbPatternCount> right;
  std::array<SndReverbPattern, kSndReverbPatternCount> patterns;
};

// Reflections thicken as they arrive: taps crowd towards the end of the pattern, and
// their levels fall by 12 dB from first to last with a random sign and spread.
void VoiceSide(uint32_t count, uint32_t first, uint32_t last, uint32_t seed, SndReverbTap* taps) {
  SndReverbRandom random(seed);
  const double span = static_cast<double>(last - first);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const double along = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
    // The exponent below 1 narrows the gaps as i grows: three taps from 1 to 101 land on 1, 63 and
    // 101.
    uint32_t frame = first + static_cast<uint32_t>(std::lround(span * std::pow(along, 0.7)));
    if (i > 0 && frame <= previous) {
      frame = previous + 1;
    }
    // Leaves one frame for each tap still to come, so times stay strictly increasing and no tap
    // passes the end. This needs last - first to be at least count - 1.
    const uint32_t latest = last - (count - 1 - i);
    if (frame > latest) {
      frame = latest;
    }
    previous = frame;
    const double fall = std::pow(10.0, -0.6 * (frame - first) / (span + 1.0));
    // The first tap's level lies between 0.54 and 0.9, the last one's between about 0.14 and 0.23.
    // Level is drawn before sign, and swapping the two draws would change the patterns.
    const double level = 0.9 * fall * (0.6 + 0.4 * random.Next());
    const double sign = random.Next() < 0.5 ? -1.0 : 1.0;
    taps[i] = {static_cast<float>(frame / 48.0), static_cast<float>(sign * level)};
  }
}

const PatternTable& Table() {
  static const PatternTable table = [] {
    PatternTable t{};
    for (uint32_t p = 0; p < kSndReverbPatternCount; ++p) {
      const PatternOutline& o = kOutlines[p];
      VoiceSide(o.leftCount, o.leftFirst, o.leftLast, 1000 + 2 * p, t.left[p].taps.data());
      VoiceSide(o.rightCount, o.rightFirst, o.rightLast, 1001 + 2 * p, t.right[p].taps.data());
      t.patterns[p] = {o.name, o.leftCount, t.left[p].taps.data(), o.rightCount, t.right[p].taps.data()};
    }
    return t;
  }();
  return table;
}

} // namespace

const SndReverbPattern* SndGetReverbPattern(uint32_t index) {
  // Checked before Table() runs, so an index out of range neither builds the table nor reads past
  // it.
  if (index >= kSndReverbPatternCount) {
    return nullptr;
  }
  return &Table().patterns[index];
}

} // namespace SND
