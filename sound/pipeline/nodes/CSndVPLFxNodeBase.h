#pragma once
// What the two insert-effect stages share: the plug-in of one effect slot, the voice's
// own copy of the effect's parameters, the effect's context, and the bypass.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/nodes/CSndVPLNode.h"
#include "sound/pipeline/nodes/SndLEnginePluginAlloc.h"
#include "sound/pipeline/nodes/SndVPLState.h"
#include "sound/plugins/SndPluginInterfaces.h"

class CSndFxBase;
class CSndInsertFxContext;
class CSndPlaybackInstance;
class CSndUsageSlot;

class CSndVPLFxNodeBase : public CSndVPLNode {
public:
  // Takes over `plugin`: on failure too, Term gives it back. SND_Success when the
  // plug-in is set up and reset.
  [[nodiscard]] virtual SNDRESULT Init(SND::ISndPlugin* plugin, CSndFxBase* effect, uint32_t slot,
                                       CSndPlaybackInstance* instance, const SndAudioFormat& format) = 0;
  virtual void Term();
  // Gives the plug-in back, with the memory of its own.
  virtual void ReleasePlugin();
  // The out-of-place stage gives back its input buffer; the in-place one has none.
  virtual SNDRESULT ReleaseInputBuffer() { return SND_Fail; }
  // Output the stage still has to give without new input: its tail once its input
  // ended, or input it still holds. Leaves the state's result as it is when none.
  virtual void PendingOutput(SndVPLState& state) = 0;
  virtual void Process(SndVPLState& state) = 0;

  // Resuming from the start or from the elapsed time, and seeking, reset the plug-in and
  // drop the input the stage held; an input that ended is not woken again unless the
  // voice starts over.
  void VirtualOn(uint32_t behavior) override;
  SNDRESULT VirtualOff(uint32_t behavior, bool useSourceOffset) override;
  SNDRESULT Seek() override;

  void SetBypass(bool bypassed) { m_bypassed = bypassed; }
  bool IsBypassed() const { return m_bypassed; }
  void SetInstance(CSndPlaybackInstance* instance);
  CSndPlaybackInstance* GetInstance() const { return m_pInstance; }
  uint32_t GetSlot() const { return m_slot; }
  SndPluginID GetPluginID() const { return m_pluginID; }
  SND::ISndPluginParam* GetParams() const { return m_pParams; }
  bool UsesBank(const CSndUsageSlot* bank) const;
  // Whether this stage runs that effect object: same table, same ID (a share set and a
  // custom effect may share an ID).
  bool RunsEffect(const CSndFxBase& effect) const;

protected:
  // Instance, slot and channels; the effect's parameters cloned and following their
  // game parameters; the effect's context.
  SNDRESULT InitShared(CSndFxBase* effect, uint32_t slot, CSndPlaybackInstance* instance,
                       const SndAudioFormat& format);
  // The shared set-up, then `plugin` (the stage's own, of the kind the stage runs) set
  // up with the stage's context and parameters, and reset.
  template <class Plugin>
  SNDRESULT InitSharedAndPlugin(Plugin* plugin, CSndFxBase* effect, uint32_t slot,
                                CSndPlaybackInstance* instance, const SndAudioFormat& format) {
    const SNDRESULT shared = InitShared(effect, slot, instance, format);
    if (shared != SND_Success) {
      return shared;
    }
    if (plugin == nullptr ||
        plugin->Init(SndLEnginePluginAlloc(), m_pContext, m_pParams, format) != SND_Success) {
      return SND_Fail;
    }
    return plugin->Reset();
  }
  bool IsActive() const;
  // The plug-in reset once for the whole of a bypass.
  void ResetOnceForBypass();

  CSndPlaybackInstance* m_pInstance = nullptr;
  CSndInsertFxContext* m_pContext = nullptr;
  SndPluginID m_pluginID = 0;
  // Which effect it was made from; no reference is held, the ID finds it again.
  SndUniqueID m_effectID = 0;
  bool m_effectIsShareSet = false;
  SND::ISndPluginParam* m_pParams = nullptr;
  bool m_inputFinished = false;
  bool m_bypassed = false;
  bool m_resetDone = false;
  uint32_t m_channelMask = 0;
  uint32_t m_slot = 0;
  SND::ISndPlugin* m_pPlugin = nullptr;
};
