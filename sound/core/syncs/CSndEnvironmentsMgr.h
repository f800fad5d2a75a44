#pragma once
// Environments: the global bypass of every environment, the curves that turn
// obstruction and occlusion into volume and low-pass attenuation, and the speaker
// volumes and bypass of each environment (an effect share set of a bank).
//
// Runs on the audio thread, or on the bank thread for a bank's curves, under the
// engine's main lock.

#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/SndTypes.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/hierarchy/CSndFxShareSet.h"

enum class SndEnvCurveRow : uint32_t { Obstruction = 0, Occlusion = 1 };
enum class SndEnvCurveColumn : uint32_t { Volume = 0, LowPass = 1 };

// Tells the lower engine that an environment's bypass changed, so that it updates the
// environmental sends of that environment.
using SndEnvironmentBypassHook = void (*)(SndUniqueID environmentID, bool bypass);

class CSndEnvironmentsMgr {
public:
  static constexpr uint32_t kNumRows = 2;
  static constexpr uint32_t kNumColumns = 2;

  CSndEnvironmentsMgr() = default;
  ~CSndEnvironmentsMgr() { Term(); }
  CSndEnvironmentsMgr(const CSndEnvironmentsMgr&) = delete;
  CSndEnvironmentsMgr& operator=(const CSndEnvironmentsMgr&) = delete;

  void Init();
  void Term();

  void SetLowerEngineBypassHook(SndEnvironmentBypassHook hook) { m_bypassHook = hook; }

  // The curve is enabled only when it was asked for and its points were taken; a failed
  // set leaves it disabled.
  [[nodiscard]] SNDRESULT SetCurve(SndEnvCurveRow row, SndEnvCurveColumn column, bool enabled, uint32_t count,
                                   const SndRTPCGraphPoint* points, uint32_t scaling);
  // The four curves of a bank's environment chunk, replacing every curve. A body that
  // ends early or carries more points than it holds gives SND_BadMediaHeader; the curves
  // read until then stay, the rest are disabled.
  [[nodiscard]] SNDRESULT ReadCurves(plat::ByteReader& body);

  // 0.0 when the curve is disabled.
  float GetCurveValue(SndEnvCurveRow row, SndEnvCurveColumn column, float x) const;
  bool IsCurveEnabled(SndEnvCurveRow row, SndEnvCurveColumn column) const;

  // SND_Fail when the environment is not loaded.
  [[nodiscard]] SNDRESULT SetEnvironmentVolumes(SndUniqueID environmentID,
                                                const SndGameSpeakerVolumes& volumes);
  // Six zeros when the environment is not loaded.
  SndGameSpeakerVolumes GetEnvironmentParams(SndUniqueID environmentID) const;
  [[nodiscard]] SNDRESULT BypassEnvironment(SndUniqueID environmentID, bool bypass);
  bool IsBypassed(SndUniqueID environmentID) const;

  // Written by the bus that hosts the environmental effects.
  void SetBypassAll(bool bypass) { m_bBypassAll = bypass ? 1 : 0; }
  bool GetBypassAll() const { return m_bBypassAll != 0; }

private:
  static CSndFxShareSet* FindEnvironment(SndUniqueID environmentID);

  uint8_t m_bBypassAll = 0;
  uint8_t m_bCurveEnabled[kNumRows][kNumColumns] = {};
  CSndConversionTable m_curves[kNumRows][kNumColumns];
  SndEnvironmentBypassHook m_bypassHook = nullptr;
};

// The engine's one environments manager; null while the engine is down.
extern CSndEnvironmentsMgr* g_pEnvironmentMgr;
