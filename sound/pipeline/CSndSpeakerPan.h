#pragma once
// Turns a direction (positioned sources) or a pair of pan values (2D voices) into the
// level of every input channel at each of the six output speakers. Static operations
// over one shared sine-squared table; the table is filled when the lower engine starts.

#include <cstdint>

#include "sound/pipeline/SndSpeakerVolumes.h"

class CSndSpeakerPan {
public:
  static constexpr uint32_t kTableSize = 256;
  // A full turn on the circle is 512 units.
  static constexpr float kRadiansToUnits = 81.48733f;
  static constexpr float kSpreadToUnits = 5.12f;

  static void Init();
  static const float* Table() { return s_table; }

  // One record in dB for a point source at (x, z) in the listener frame turned by 45
  // degrees (+x front right, +z front left); centre is the centre speaker's share.
  static void PanPointSource(float x, float z, float centre, SndSpeakerVolumes* out);
  // One record in dB per non-LFE input channel (1 to 5), spread in percent.
  static void GetSpeakerVolumes3D(float x, float z, float centre, float spread, SndSpeakerVolumes* out,
                                  uint32_t channels);
  // Linear gains for a 2D voice; panX 0 left .. 1 right, panY 0 rear .. 1 front.
  static void GetSpeakerVolumes2D(float panX, float panY, float centre, bool panning, uint32_t channelMask,
                                  SndSpeakerVolumes* out);
  static void GetPanGains(float panX, float panY, float centre, float out[6]);
  static void GetPanGainsWithCentre(float panX, float panY, float out[6]);

  // The table index of a position on the circle: rounded to the nearest unit (halves
  // upwards), wrapped to one turn.
  static uint32_t TableIndex(float position);

private:
  static float s_table[kTableSize];
};
