#pragma once
// The context a plug-in source node hands to its source plug-in: the voice's playing
// sound as the plug-in may see it.

#include <cstdint>

#include "sound/plugins/SndPluginInterfaces.h"

class CSndPlaybackInstance;

class CSndSrcFxContext final : public SND::ISndSourcePluginContext {
public:
  explicit CSndSrcFxContext(CSndPlaybackInstance* instance) : m_pInstance(instance) {}

  uint16_t GetNumLoops() const override;
  SND::ISndStreamMgr* GetStreamMgr() const override;
  SndPlayingID GetPlayingID() const override;
  uint32_t GetMaxBufferLength() const override { return kSndBufferFrames; }

private:
  CSndPlaybackInstance* m_pInstance;
};
