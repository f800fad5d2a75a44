#pragma once
// What music segments and the two music containers share: their children, the meter
// their music keeps (or their parent's), and the stingers a trigger plays over them.
// Actions go to the contexts that play the node through the music renderer, then to
// the children; notifications reach the children that are active.

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/nodes/CSndParentNode.h"
#include "sound/music/nodes/SndMusicTypes.h"

namespace plat {
class ByteReader;
} // namespace plat

class CSndMusicNode : public CSndParentNode {
public:
  ~CSndMusicNode() override;

  // The meter of the nearest node, itself first, whose meter overrides its parent's;
  // all 0 when none does.
  SndMeterInfo GetMeterInfo() const;
  bool MeterOverridesParent() const { return m_meterOverride; }
  // Converts and stores a meter given in the bank's units; SND_InvalidParameter (the
  // previous meter kept) when it gives no usable sample counts.
  SNDRESULT SetMeter(double gridPeriodMs, double gridOffsetMs, float tempo, uint8_t beatsPerBar,
                     uint8_t beatValue);

  // The stingers of the top-most ancestor first, down to this node, a later one
  // replacing an earlier one of the same trigger. False when `out` cannot grow (it then
  // holds what was gathered).
  bool GetStingers(SndPoolArray<SndMusicStinger>& out) const;
  uint32_t GetNumStingers() const { return m_stingers.Count(); }
  const SndMusicStinger* GetOwnStingers() const { return m_stingers.begin(); }
  // Each stinger's segment in order; a failure unprepares those done and is returned.
  SNDRESULT PrepareStingers();
  void UnprepareStingers();

  // Music plays only while a bank brings its node: once the last bank that lists it is
  // unloaded, the clips have no media left and the music that plays the node ends.
  void OnBankListed() override { m_bankListings.fetch_add(1, std::memory_order_relaxed); }
  void OnBankUnlisted() override { m_bankListings.fetch_sub(1, std::memory_order_relaxed); }
  bool IsListedByABank() const { return m_bankListings.load(std::memory_order_relaxed) != 0; }

  // Through the music renderer's context for the node; SND_Fail while no music engine runs.
  SNDRESULT Play(SndPlaybackParams& params) override;
  // The renderer's stop, pause, resume or seek over the contexts playing the node, the
  // node's own state transitions, then each child from the last to the first.
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;

  // The children in order (a failure unprepares those done), then the node's extras.
  // A stinger or transition segment may name the node itself or a node that names it
  // back: a node asked to prepare or unprepare while it is being prepared or unprepared
  // answers at once, so that the walk ends and the two stay in step.
  SNDRESULT PrepareData() final;
  void UnPrepareData() final;

protected:
  using CSndParentNode::CSndParentNode;

  // 9 at 65535 children, 4 for a child of a category not in `allowed` (bit n: category
  // n), then the refusals every parent shares.
  SNDRESULT CanAddChildOf(CSndParameterNodeBase& child, uint32_t allowed) const;
  // The node `id` in the node table, with a reference; null when there is none.
  static CSndParameterNodeBase* LookUpNode(SndUniqueID id);
  // Seek is for segments only.
  virtual bool Seeks() const { return false; }
  // What PrepareData and UnPrepareData do once the node is not already at it.
  virtual SNDRESULT DoPrepare();
  virtual void DoUnprepare();
  // What a node prepares beside its children: the stingers' segments, and for
  // containers the rules' transition segments.
  virtual SNDRESULT PrepareExtras() { return PrepareStingers(); }
  virtual void UnprepareExtras() { UnprepareStingers(); }
  // The children's media, in order; a failure unprepares those done.
  SNDRESULT PrepareChildren();
  void UnprepareChildren();

  // The block every music node item starts with after the ID and the node-base record:
  // the children, the meter and the stingers, as they lie in the item.
  struct Block {
    const uint8_t* childIDs = nullptr;
    uint32_t numChildren = 0;
    double gridPeriodMs = 0.0;
    double gridOffsetMs = 0.0;
    float tempo = 0.0f;
    uint8_t beatsPerBar = 0;
    uint8_t beatValue = 0;
    uint8_t meterOverride = 0;
    const uint8_t* stingers = nullptr;
    uint32_t numStingers = 0;
  };
  // Reads the block's place in the item; false when the item cannot hold it.
  [[nodiscard]] static bool ParseBlock(plat::ByteReader& reader, Block& block);
  // Keeps what a parsed block gives: the first child that cannot join ends it with its
  // result (the children joined so far let go), as does a stinger array that cannot be
  // made. A meter that gives no sample counts keeps the previous one.
  SNDRESULT ApplyBlock(const Block& block);
  // Every child lets go of the node: a node whose read failed must not stay alive.
  void AbandonRead() { RemoveAllChildren(); }

private:
  // The banks that list the node: changed by the bank thread, read by the audio thread.
  std::atomic<uint32_t> m_bankListings{0};
  bool m_busy = false; // preparing or unpreparing
  bool m_meterOverride = false;
  SndMeterInfo m_meter;
  SndPoolArray<SndMusicStinger> m_stingers;
};
