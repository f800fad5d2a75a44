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

namespace SND {

// The allocator handed to plug-ins; the engine's own forward to one memory pool.
class ISndPluginMemAlloc {
public:
  virtual ~ISndPluginMemAlloc() = default;
  [[nodiscard]] virtual void* Malloc(uint32_t size) = 0;
  virtual void Free(void* block) = 0;
};

// What an effect may ask of the pipeline stage or bus it sits on.
class ISndEffectContext {
public:
  virtual ~ISndEffectContext() = default;
  // True on an environmental send bus, whose output is wet only.
  virtual bool IsEnvironmentalEffect() = 0;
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

// Its further operations belong to the source plug-ins and the plug-in source node.
class ISndSourcePlugin : public ISndPlugin {};

using SndCreatePluginCallback = ISndPlugin* (*)(ISndPluginMemAlloc* allocator);
using SndCreateParamCallback = ISndPluginParam* (*)(ISndPluginMemAlloc* allocator);

} // namespace SND
