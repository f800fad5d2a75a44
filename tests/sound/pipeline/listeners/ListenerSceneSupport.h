#pragma once
// A scene for the listener tests: the default pool, the panner's table, the listeners
// at their defaults, an environments manager, one registered game object and, on
// request, an attenuation read from the bank writer's item body.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/pipeline/CSndSpeakerPan.h"
#include "sound/pipeline/listeners/CSndListener.h"
#include "support/sound/SndDefaultPoolFixture.h"
#include "support/sound/SndPositions.h"
#include "support/sound/VolumeThresholdReset.h"
#include "tools/sound/SndObjectItems.h"

namespace quill::test {

// A linear gain in dB; silence reads as the silent level.
inline float GainDb(float gain) {
  return gain > 0.0f ? 20.0f * std::log10(gain) : kSndSilentDb;
}

class ListenerScene : public SndDefaultPoolFixture {
public:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    CSndSpeakerPan::Init();
    CSndListener::Init();
    ASSERT_EQ(CSndVolumeThreshold::Set(-96.3f, kSndThresholdPriorityApi), SND_Success);
    m_env.emplace();
    m_env->Init();
    g_pEnvironmentMgr = &*m_env;
    obj.emplace(7);
    voice.gameObj = &*obj;
    voice.positioningType = kSndPositioningGameDefined;
    voice.positioningFlags = kSndSpatialPan;
    voice.listenerMask = 1;
  }
  void TearDown() override {
    CSndListener::Init();
    g_pEnvironmentMgr = nullptr;
    m_env.reset();
    obj.reset();
    m_attenuation.reset();
    static_cast<void>(RestoreVolumeThreshold());
    SndDefaultPoolFixture::TearDown();
  }

  // The attenuation the voice uses from now on.
  const CSndAttenuation* UseAttenuation(const tools::SndAttenuationDesc& desc) {
    const tools::SndBankItemDesc item = tools::AttenuationItem(900, desc);
    m_attenuation = std::make_unique<CSndAttenuation>(900);
    EXPECT_EQ(m_attenuation->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())),
              SND_Success);
    voice.attenuation = m_attenuation.get();
    // As a playing instance takes them: from the attenuation read.
    voice.coneOutsideVolume = m_attenuation->GetConeOutsideVolume();
    voice.coneLowPass = m_attenuation->GetConeLowPass();
    return m_attenuation.get();
  }

  // A curve from (0, 0) to (100, `at100`), linear.
  void SetEnvironmentCurve(SndEnvCurveRow row, SndEnvCurveColumn column, float at100) {
    const SndRTPCGraphPoint points[2] = {{0.0f, 0.0f, 4}, {100.0f, at100, 4}};
    ASSERT_EQ(m_env->SetCurve(row, column, true, 2, points, 0), SND_Success);
  }

  // The game object's positions.
  void Place(std::vector<SndSoundPosition> positions,
             MultiPositionType type = MultiPositionType_SingleSource) {
    ASSERT_EQ(obj->SetPosition(positions.data(), static_cast<uint16_t>(positions.size()), type, -1),
              SND_Success);
    voice.positions = obj->GetPositions();
    voice.numPositions = obj->GetNumPositions();
  }

  void Compute(uint32_t channelMask, bool hasSends = false) {
    CSndListener::ComputeSpeakerVolumes3D(voice, params, channelMask, wet, dry, dryPathLpf, hasSends);
  }

  std::optional<CSndRegisteredObj> obj;
  SndSpatialVoice voice;
  SndAudioParams params;
  SndSpeakerVolumes dry[6];
  SndSpeakerVolumes wet[6];
  float dryPathLpf = -1.0f;

private:
  std::optional<CSndEnvironmentsMgr> m_env;
  std::unique_ptr<CSndAttenuation> m_attenuation;
};

} // namespace quill::test
