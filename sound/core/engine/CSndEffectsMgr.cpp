/*
 * Keeps three static tables of factories, for plug-ins, codecs and motion devices, and makes
 * objects by calling the factory found under a key. A key combines the type, company ID and
 * plug-in ID, and the registrations build it only once the two IDs are known to fit. The first
 * registration of a key stays, and later ones do not replace it. Nothing here takes a lock, so
 * callers have to keep registration and Term apart from lookups on other threads.
 */
#include "sound/core/engine/CSndEffectsMgr.h"

SndPoolArray<CSndEffectsMgr::PluginEntry> CSndEffectsMgr::s_plugins;
SndPoolArray<CSndEffectsMgr::CodecEntry> CSndEffectsMgr::s_codecs;
SndPoolArray<CSndEffectsMgr::MotionEntry> CSndEffectsMgr::s_motionDevices;

namespace {

// A linear search. The result points into the table itself, so it should not be kept across a
// later registration or Term.
template <class Entry> const Entry* FindKey(const SndPoolArray<Entry>& table, SndPluginID key) {
  for (const Entry& entry : table) {
    if (entry.key == key) {
      return &entry;
    }
  }
  return nullptr;
}

} // namespace

SNDRESULT CSndEffectsMgr::RegisterPlugin(SndPluginType type, uint32_t companyID, uint32_t pluginID,
                                         SND::SndCreatePluginCallback create,
                                         SND::SndCreateParamCallback createParams) {
  if (!SndPluginIDsFitKey(companyID, pluginID)) {
    return SND_InvalidParameter;
  }
  const SndPluginID key = SndMakePluginKey(type, companyID, pluginID);
  // Tested before the callbacks, so a key already present gives SND_Fail even when the new
  // callbacks are null.
  if (FindKey(s_plugins, key) != nullptr) {
    return SND_Fail;
  }
  if (create == nullptr || createParams == nullptr) {
    return SND_InvalidParameter;
  }
  return s_plugins.Append(PluginEntry{key, create, createParams}) ? SND_Success : SND_Fail;
}

SNDRESULT CSndEffectsMgr::RegisterCodec(uint32_t companyID, uint32_t codecID,
                                        SndCreateCodecCallback fileFactory,
                                        SndCreateCodecCallback bankFactory) {
  if (!SndPluginIDsFitKey(companyID, codecID)) {
    return SND_InvalidParameter;
  }
  const SndPluginID key = SndMakePluginKey(SndPluginTypeCodec, companyID, codecID);
  if (FindKey(s_codecs, key) != nullptr) {
    return SND_Fail;
  }
  // Both factories are required because AllocCodec picks one by stream type and calls it without a
  // null check.
  if (fileFactory == nullptr || bankFactory == nullptr) {
    return SND_InvalidParameter;
  }
  return s_codecs.Append(CodecEntry{key, fileFactory, bankFactory}) ? SND_Success : SND_Fail;
}

void CSndEffectsMgr::RegisterMotionDevice(uint32_t companyID, uint32_t deviceID,
                                          SND::SndCreateFeedbackDeviceCallback create) {
  if (!SndPluginIDsFitKey(companyID, deviceID)) {
    return;
  }
  const SndPluginID key = SndMakePluginKey(SndPluginTypeMotionDevice, companyID, deviceID);
  // A repeated key is dropped silently. A null factory is stored as it comes; AllocFeedbackDevice
  // tests for it before the call.
  if (FindKey(s_motionDevices, key) == nullptr) {
    // The registration reports nothing: a device the table has no room for stays
    // unknown, and making one later fails as for any unknown key.
    (void)s_motionDevices.Append(MotionEntry{key, create});
  }
}

const CSndEffectsMgr::PluginEntry* CSndEffectsMgr::FindPlugin(SndPluginID key) {
  return FindKey(s_plugins, key);
}

SNDRESULT CSndEffectsMgr::Alloc(SND::ISndPluginMemAlloc* allocator, SndPluginID key,
                                SND::ISndPlugin*& plugin) {
  const PluginEntry* const entry = FindPlugin(key);
  // The factory needs no null check, as RegisterPlugin refuses a null one. An unknown key and a
  // factory that returns null both end as a null plugin and SND_Fail.
  plugin = entry != nullptr ? entry->create(allocator) : nullptr;
  return plugin != nullptr ? SND_Success : SND_Fail;
}

SNDRESULT CSndEffectsMgr::AllocParams(SND::ISndPluginMemAlloc* allocator, SndPluginID key,
                                      SND::ISndPluginParam*& params) {
  params = nullptr;
  const PluginEntry* const entry = FindPlugin(key);
  if (entry == nullptr) {
    return SND_Fail;
  }
  if (entry->createParams == nullptr) {
    return SND_Success;
  }
  params = entry->createParams(allocator);
  return params != nullptr ? SND_Success : SND_Fail;
}

ISndSoftwareCodec* CSndEffectsMgr::AllocCodec(CSndPlaybackInstance* context, uint32_t streamType,
                                              SndPluginID key) {
  const CodecEntry* const entry = FindKey(s_codecs, key);
  if (entry == nullptr) {
    return nullptr;
  }
  // Only file streams take the file factory; every other stream type, prefetch included, goes to
  // the bank factory.
  return streamType == kSndStreamTypeFile ? entry->fileFactory(context) : entry->bankFactory(context);
}

SNDRESULT CSndEffectsMgr::AllocFeedbackDevice(SND::ISndPluginMemAlloc* allocator, uint32_t companyID,
                                              uint32_t deviceID, void* platformSettings, uint8_t player,
                                              uint32_t settingsWord, SND::ISndFeedbackDevice*& device) {
  device = nullptr;
  // IDs that do not fit leave the entry null without a key being made, and so fail like an unknown
  // device.
  const MotionEntry* const entry =
      SndPluginIDsFitKey(companyID, deviceID)
          ? FindKey(s_motionDevices, SndMakePluginKey(SndPluginTypeMotionDevice, companyID, deviceID))
          : nullptr;
  if (entry == nullptr || entry->create == nullptr) {
    return SND_Fail;
  }
  SND::ISndFeedbackDevice* const made = entry->create(allocator);
  if (made == nullptr) {
    return SND_Fail;
  }
  if (made->Init(allocator, platformSettings, player, settingsWord) != SND_Success) {
    // The caller never sees a device whose Init failed, so it is ended here, with the allocator
    // that made it.
    made->Term(allocator);
    return SND_Fail;
  }
  // Handed over only after Init succeeded; on each failure above, the caller's pointer stays null.
  device = made;
  return SND_Success;
}

// FindPlugin gives out pointers into these tables, so none of them may be used after this call.
void CSndEffectsMgr::Term() {
  s_plugins.Term();
  s_codecs.Term();
  s_motionDevices.Term();
}
