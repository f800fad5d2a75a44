#pragma once
// The abstract interfaces between the sound engine and its plug-ins. The engine never
// knows a plug-in's class: it creates instances and parameter objects through a pair
// of creation functions found by plug-in key, and drives them only through these.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"

// Values are part of the plug-in key, so they are plain numbers.
enum SndPluginType : uint32_t {
  SndPluginTypeNone = 0,
  SndPluginTypeCodec = 1,
  SndPluginTypeSource = 2,
  SndPluginTypeEffect = 3,
  SndPluginTypeMotionDevice = 4,
};

struct SndPluginInfo {
  SndPluginType eType = SndPluginTypeNone;
  uint8_t bIsInPlace = 0;
  // The pipeline terminates and drops a plug-in that sets this.
  uint8_t bSecond = 0;
};

constexpr SndPluginID SndMakePluginKey(SndPluginType type, uint32_t companyId, uint32_t pluginId) {
  return (pluginId << 16) | (companyId << 4) | (static_cast<uint32_t>(type) & 15u);
}

// A key holds 12 bits of company ID and 16 of plug-in ID: wider IDs would make the key of
// another plug-in and stand in for it.
constexpr bool SndPluginIDsFitKey(uint32_t companyId, uint32_t pluginId) {
  return companyId <= 0xFFFu && pluginId <= 0xFFFFu;
}

// A source plug-in played by its IDs is played through objects the engine names by its
// key with bit 31 set. Bit 31 of the key is bit 15 of the plug-in ID, so a plug-in ID that
// sets it would name the objects of the plug-in that does not, and play or stop that one.
constexpr bool SndSourcePluginIDsNameOwnObjects(uint32_t companyId, uint32_t pluginId) {
  return SndPluginIDsFitKey(companyId, pluginId) && (pluginId & 0x8000u) == 0;
}

namespace SND {

class ISndStreamMgr;

// The allocator handed to plug-ins; the engine's own forward to one memory pool.
class ISndPluginMemAlloc {
public:
  virtual ~ISndPluginMemAlloc() = default;
  [[nodiscard]] virtual void* Malloc(uint32_t size) = 0;
  virtual void Free(void* block) = 0;
};

// What an effect may ask of the pipeline stage or bus it sits on. Beyond the first
// question, a context that has no answer of its own gives the neutral one.
class ISndEffectContext {
public:
  virtual ~ISndEffectContext() = default;
  // True on an environmental send bus, whose output is wet only.
  virtual bool IsEnvironmentalEffect() = 0;
  virtual ISndStreamMgr* GetStreamMgr() const { return nullptr; }
  // The post the effect plays for; 0 on a bus.
  virtual SndPlayingID GetPlayingID() const { return 0; }
  // Frames of the longest buffer the effect is handed.
  virtual uint32_t GetMaxBufferLength() const { return kSndBufferFrames; }
  // A request this engine does not serve: SND_Fail.
  virtual SNDRESULT PostRequest(const void* /*data*/, uint32_t /*size*/) { return SND_Fail; }
  virtual bool CanPostRequests() const { return false; }
  // The bank media the effect names under `index`; null with size 0 when there is none.
  virtual void GetMedia(uint32_t /*index*/, const uint8_t*& data, uint32_t& size) {
    data = nullptr;
    size = 0;
  }
};

// What a source plug-in may ask of the voice it feeds.
class ISndSourcePluginContext {
public:
  virtual ~ISndSourcePluginContext() = default;
  // 0 loops forever, 1 plays once, n plays n passes.
  virtual uint16_t GetNumLoops() const = 0;
  virtual ISndStreamMgr* GetStreamMgr() const = 0;
  // The post the voice plays for: what identifies the voice to the plug-in's owner.
  virtual SndPlayingID GetPlayingID() const = 0;
  virtual uint32_t GetMaxBufferLength() const = 0;
};

class ISndRTPCSubscriber {
public:
  virtual ~ISndRTPCSubscriber() = default;
  [[nodiscard]] virtual SNDRESULT SetParam(int16_t paramId, const void* value, uint32_t size) = 0;
};

class ISndPluginParam : public ISndRTPCSubscriber {
public:
  [[nodiscard]] virtual ISndPluginParam* Clone(ISndPluginMemAlloc* allocator) = 0;
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, const void* paramsBlock,
                                       uint32_t blockSize) = 0;
  virtual SNDRESULT Term(ISndPluginMemAlloc* allocator) = 0;
  [[nodiscard]] virtual SNDRESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) = 0;
};

class ISndPlugin {
public:
  virtual ~ISndPlugin() = default;
  virtual SNDRESULT Term(ISndPluginMemAlloc* allocator) = 0;
  virtual SNDRESULT Reset() = 0;
  [[nodiscard]] virtual SNDRESULT GetPluginInfo(SndPluginInfo& info) = 0;
};

class ISndEffectPlugin : public ISndPlugin {};

class ISndInPlaceEffectPlugin : public ISndEffectPlugin {
public:
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, ISndEffectContext* context,
                                       ISndPluginParam* params, const SndAudioFormat& format) = 0;
  virtual void Execute(SndAudioBuffer* buffer) = 0;
  [[nodiscard]] virtual SNDRESULT TimeSkip(uint32_t frames) = 0;
};

// An effect that reads one buffer and writes another, at a pace of its own.
class ISndOutOfPlaceEffectPlugin : public ISndEffectPlugin {
public:
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, ISndEffectContext* context,
                                       ISndPluginParam* params, const SndAudioFormat& format) = 0;
  // Reads the input's valid frames from frame `inputOffset` of each channel on, taking
  // off its valid frames what it used; appends to the output's valid frames and sets the
  // output's status: SND_DataReady when full, SND_NeedsData for more input,
  // SND_NoMoreData when its own output has ended.
  virtual void Execute(SndAudioBuffer* input, uint32_t inputOffset, SndAudioBuffer* output) = 0;
  // Advances `frames` of output without producing them; writes back the input frames
  // this took.
  [[nodiscard]] virtual SNDRESULT TimeSkip(uint32_t& frames) = 0;
};

// A plug-in that generates a voice's samples.
class ISndSourcePlugin : public ISndPlugin {
public:
  // `format` holds the voice's default format, which the plug-in may change.
  [[nodiscard]] virtual SNDRESULT Init(ISndPluginMemAlloc* allocator, ISndSourcePluginContext* context,
                                       ISndPluginParam* params, SndAudioFormat* format) = 0;
  // Milliseconds; 0 for a source without an end.
  virtual float GetDuration() const = 0;
  virtual SNDRESULT StopLooping() = 0;
  virtual SNDRESULT Seek(uint32_t frames) = 0;
  // Fills the buffer and sets its valid frames and its status (SND_DataReady,
  // SND_NoMoreData, or SND_Fail).
  virtual void Execute(SndAudioBuffer* buffer) = 0;
};

using SndCreatePluginCallback = ISndPlugin* (*)(ISndPluginMemAlloc* allocator);
using SndCreateParamCallback = ISndPluginParam* (*)(ISndPluginMemAlloc* allocator);

} // namespace SND
