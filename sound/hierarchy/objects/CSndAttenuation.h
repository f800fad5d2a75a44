#pragma once
// A bank's description of how distance and angle attenuate a 3D sound, shared by the
// nodes that name it: up to five curves over the scaled distance, which of them drives
// each attenuated quantity, the cone, and game-parameter curves of its parameters.

#include <cstdint>

#include "sound/core/engine/CSndIndexable.h"
#include "sound/hierarchy/objects/CSndAttenuationCurves.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndConversionTable.h"


// A game parameter driving one parameter of the attenuation.
struct SndAttenuationRTPC {
  uint32_t rtpcID = 0;
  uint32_t paramID = 0;
  uint32_t curveID = 0;
  CSndConversionTable* pCurve = nullptr; // owned
};

class CSndAttenuation final : public CSndAttenuationCurves {
public:
  static constexpr uint32_t kNumUses = 5;
  static constexpr uint32_t kMaxCurves = 5;
  static constexpr uint8_t kNoCurve = 255;

  // A new attenuation that drives nothing and has no cone, in the attenuation table with
  // one reference; null when the pool has no room.
  [[nodiscard]] static CSndAttenuation* Create(SndUniqueID id);
  explicit CSndAttenuation(SndUniqueID id) : CSndAttenuationCurves(id) {}
  ~CSndAttenuation() override;

  // Through the attenuation table, under its lock.
  uint32_t AddRef() override;
  uint32_t Release() override;

  // The item body, the ID first. SND_Fail for an item cut short, more than five curves
  // or a quantity naming a curve that is not stored; a curve that cannot be stored
  // ends the read with its result, SND_Fail when the game-parameter list cannot grow.
  // What was read before a failure stays.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size);

  bool IsConeEnabled() const { return m_bConeEnabled; }
  // Half of each cone angle, in radians: a whole turn leaves nothing outside the cone.
  float GetConeInnerHalfAngle() const { return m_coneInnerHalfAngle; }
  float GetConeOuterHalfAngle() const { return m_coneOuterHalfAngle; }
  float GetConeOutsideVolume() const { return m_coneOutsideVolume; } // dB
  float GetConeLowPass() const { return m_coneLowPass; }

  // The index of the curve that drives the quantity, kNoCurve for none.
  uint8_t GetCurveUse(SndAttenuationUse use) const { return m_curveUses[static_cast<uint32_t>(use)]; }
  // That curve, or null.
  const CSndConversionTable* GetCurveFor(SndAttenuationUse use) const;
  // What positioning reads: the same curve.
  const CSndConversionTable* GetCurve(SndAttenuationUse use) const override { return GetCurveFor(use); }
  uint32_t GetNumCurves() const { return m_numCurves; }
  const CSndConversionTable& GetCurve(uint32_t index) const { return m_curves[index]; }

  uint32_t GetNumRTPC() const { return m_rtpc.Count(); }
  const SndAttenuationRTPC& GetRTPC(uint32_t index) const { return m_rtpc[index]; }

private:
  // Replaces the curve of the same parameter and curve ID, else appends one.
  SNDRESULT SetRTPC(const SndAttenuationRTPC& entry, const SndRTPCGraphPoint* points, uint32_t count,
                    uint32_t scaling);

  float m_coneInnerHalfAngle = 0.0f;
  float m_coneOuterHalfAngle = 0.0f;
  float m_coneOutsideVolume = 0.0f;
  float m_coneLowPass = 0.0f;
  CSndConversionTable m_curves[kMaxCurves];
  uint32_t m_numCurves = 0;
  uint8_t m_curveUses[kNumUses] = {kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve};
  bool m_bConeEnabled = false;
  SndPoolArray<SndAttenuationRTPC> m_rtpc;
};
