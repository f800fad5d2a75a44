#pragma once
// The registry of plug-ins, codecs and motion devices: the game registers a factory for
// each after the engine's start-up, and the engine makes instances through it when a
// sound needs them. Entries are found by class key, in registration order.
//
// The game registers before it loads banks or posts events; creation runs on the audio
// or bank thread under the main lock. The tables have no lock of their own.

#include <cstdint>

#include "sound/core/SndSourceStreamType.h"
#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/pipeline/ISndFeedbackDevice.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndPlaybackInstance;
class ISndSoftwareCodec;

// Makes the source of a playing sound; null when out of memory.
using SndCreateCodecCallback = ISndSoftwareCodec* (*)(CSndPlaybackInstance* context);

class CSndEffectsMgr {
public:
  // SND_Fail when the key is taken or the table cannot grow, SND_InvalidParameter for a
  // null function or a company ID past 12 bits or a plug-in ID past 16.
  [[nodiscard]] static SNDRESULT RegisterPlugin(SndPluginType type, uint32_t companyID, uint32_t pluginID,
                                                SND::SndCreatePluginCallback create,
                                                SND::SndCreateParamCallback createParams);
  // The file factory serves sources streamed from files, the bank factory those in bank memory.
  [[nodiscard]] static SNDRESULT RegisterCodec(uint32_t companyID, uint32_t codecID,
                                               SndCreateCodecCallback fileFactory,
                                               SndCreateCodecCallback bankFactory);
  // Nothing happens when the key is taken, or for IDs past their bits in the key.
  static void RegisterMotionDevice(uint32_t companyID, uint32_t deviceID,
                                   SND::SndCreateFeedbackDeviceCallback create);

  // SND_Fail with null when the key is unknown or its function makes nothing.
  [[nodiscard]] static SNDRESULT Alloc(SND::ISndPluginMemAlloc* allocator, SndPluginID key,
                                       SND::ISndPlugin*& plugin);
  // SND_Success with null for an entry without a parameter function.
  [[nodiscard]] static SNDRESULT AllocParams(SND::ISndPluginMemAlloc* allocator, SndPluginID key,
                                             SND::ISndPluginParam*& params);
  // Null when the key is unknown.
  [[nodiscard]] static ISndSoftwareCodec* AllocCodec(CSndPlaybackInstance* context, uint32_t streamType,
                                                     SndPluginID key);
  // Makes and initialises a device; SND_Fail on any failure, with `device` null.
  [[nodiscard]] static SNDRESULT AllocFeedbackDevice(SND::ISndPluginMemAlloc* allocator, uint32_t companyID,
                                                     uint32_t deviceID, void* platformSettings,
                                                     uint8_t player, uint32_t settingsWord,
                                                     SND::ISndFeedbackDevice*& device);

  // Frees the three tables; registration must be repeated after the next start-up.
  static void Term();

private:
  struct PluginEntry {
    SndPluginID key;
    SND::SndCreatePluginCallback create;
    SND::SndCreateParamCallback createParams;
  };
  struct CodecEntry {
    SndPluginID key;
    SndCreateCodecCallback fileFactory;
    SndCreateCodecCallback bankFactory;
  };
  struct MotionEntry {
    SndPluginID key;
    SND::SndCreateFeedbackDeviceCallback create;
  };

  static const PluginEntry* FindPlugin(SndPluginID key);

  static SndPoolArray<PluginEntry> s_plugins;
  static SndPoolArray<CodecEntry> s_codecs;
  static SndPoolArray<MotionEntry> s_motionDevices;
};
