#pragma once
// The context of an insert effect on a voice: which slot and which post it plays for,
// and the bank media its effect names, fetched once and held while the effect runs.

#include <cstdint>

#include "sound/pipeline/nodes/SndHeldFxMedia.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndPlaybackInstance;
class CSndUsageSlot;

class CSndInsertFxContext final : public SND::ISndEffectContext {
public:
  CSndInsertFxContext(CSndPlaybackInstance* instance, uint32_t slot) : m_pInstance(instance), m_slot(slot) {}
  // Gives back every medium it holds.
  ~CSndInsertFxContext() override;
  CSndInsertFxContext(const CSndInsertFxContext&) = delete;
  CSndInsertFxContext& operator=(const CSndInsertFxContext&) = delete;

  bool IsEnvironmentalEffect() override { return false; }
  SND::ISndStreamMgr* GetStreamMgr() const override;
  SndPlayingID GetPlayingID() const override;
  uint32_t GetMaxBufferLength() const override { return kSndBufferFrames; }
  SNDRESULT PostRequest(const void* /*data*/, uint32_t /*size*/) override { return SND_Fail; }
  bool CanPostRequests() const override { return false; }
  void GetMedia(uint32_t index, const uint8_t*& data, uint32_t& size) override;

  uint32_t GetSlot() const { return m_slot; }
  void SetInstance(CSndPlaybackInstance* instance) { m_pInstance = instance; }
  // Whether it holds media of that bank (the bank is being unloaded).
  bool UsesBank(const CSndUsageSlot* bank) const;

private:
  CSndPlaybackInstance* m_pInstance;
  const uint32_t m_slot;
  SndHeldFxMedia m_media;
};
