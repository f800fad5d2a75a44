#pragma once
// The source of a voice whose sound plays what a source plug-in generates: the plug-in
// is made from the custom effect the sound's source names, set up with a format it may
// change, and fills each buffer itself.

#include <cstdint>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndSrcFxContext;

class CSndSrcPluginNode final : public CSndVPLSrcNode {
public:
  // Default format: the centre channel of planar floats.
  static constexpr uint32_t kDefaultFormatWord = 0xA4800004u;
  static constexpr uint32_t kMotionRate = 375;

  explicit CSndSrcPluginNode(CSndPlaybackInstance* instance) : CSndVPLSrcNode(instance) {}
  ~CSndSrcPluginNode() override { StopStream(); }

  // Whether the pipeline takes a plug-in's channel layout.
  static bool IsAcceptedChannelMask(uint32_t mask);

  SNDRESULT StartStream() override;
  void StopStream() override;
  void GetBuffer(SndVPLState& state) override;
  void ReleaseBuffer() override;
  SNDRESULT TimeSkip(uint32_t& frames) override;
  void VirtualOn(uint32_t behavior) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  double GetDuration() const override;
  double GetDurationOnePass() const override { return GetDuration(); }
  SNDRESULT StopLooping() override;
  SND::ISndPluginParam* GetPluginParams() override { return m_pParams; }
  SNDRESULT ChangeSourcePosition() override;

  const SndAudioFormat& GetFormat() const { return m_format; }
  SndPluginID GetPluginID() const { return m_pluginID; }

private:
  SNDRESULT Fail();

  SndPluginID m_pluginID = 0xFFFFFFFFu;
  SND::ISndPluginParam* m_pParams = nullptr;
  SND::ISndSourcePlugin* m_pPlugin = nullptr;
  SndAudioBuffer m_buffer;
  uint32_t m_bufferBytes = 0; // of an interleaved buffer from the cache
  CSndSrcFxContext* m_pContext = nullptr;
  SndAudioFormat m_format;
};
