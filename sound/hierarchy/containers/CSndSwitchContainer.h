#pragma once
// A switch container (bank item type 6): plays the children of the package that the
// current value of a switch group, or of a state group, names for the game object that
// plays it; the default switch's package when the value has none. With continuous
// validation it remembers each playing request, and a change of the value for that
// object stops the old package's children and starts the new one's, keeping the
// children of both that are marked to continue.

#include <cstdint>

#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/CSndSwitchAware.h"
#include "sound/hierarchy/containers/CSndMultiPlayNode.h"
#include "sound/hierarchy/containers/CSndPreparationMember.h"

struct SndSwitchChildParams {
  SndUniqueID childID = 0;
  uint32_t fadeOutMs = 0;
  uint32_t fadeInMs = 0;
  uint8_t flags = 0; // bits 0-2 on-switch-change mode, bit 3 first time only, bit 4 continue

  static constexpr uint8_t kModeMask = 0x07;
  static constexpr uint8_t kFirstTimeOnly = 0x08;
  static constexpr uint8_t kContinue = 0x10;
  static constexpr uint8_t kStopWithFade = 1;
};

struct SndContinuousContext;

class CSndSwitchContainer final : public CSndMultiPlayNode,
                                  public CSndSwitchAware,
                                  public CSndPreparationMember {
public:
  static constexpr uint32_t kSwitchGroup = 0;
  static constexpr uint32_t kStateGroup = 1;

  // A new container without group or packages, in the node table with one reference;
  // null when the pool has no room.
  [[nodiscard]] static CSndSwitchContainer* Create(SndUniqueID id);
  explicit CSndSwitchContainer(SndUniqueID id) : CSndMultiPlayNode(id) {}
  ~CSndSwitchContainer() override;

  uint32_t GetCategory() const override { return 4; }

  // The item body, the ID first: the node-base record, the group, the default switch,
  // the validation flag, the children, the packages and the children's parameters. A
  // partial load reads the record alone. SND_Fail for a count the item cannot hold, 31
  // for an unknown group type or a child 0 in a package, 57 for a child twice in a
  // package, SND_Fail or 52 when a list cannot grow; the children joined so far let go.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback);

  // Leaves the old group's subscription and joins the new one. 31 for an unknown type.
  SNDRESULT SetSwitchGroup(uint32_t groupID, uint32_t groupType);
  void SetDefaultSwitch(uint32_t switchID) { m_defaultSwitch = switchID; }
  void SetContinuousValidation(bool on) { m_continuousValidation = on; }
  // 31 for child 0, 57 for a child already in the package, SND_Fail when it cannot grow.
  SNDRESULT AddToPackage(uint32_t switchID, SndUniqueID childID);
  // The switch's package, made empty when it has none; null when it cannot be made.
  SndPoolArray<SndUniqueID>* FindOrCreatePackage(uint32_t switchID);
  // Replaces the child's earlier parameters. SND_Fail when they cannot be stored.
  SNDRESULT SetChildParams(const SndSwitchChildParams& params);

  // Plays the package of the current value. In a chain, several children each go on on
  // a list of their own (the chain above stops with them); one child carries the chain
  // on; with nothing to play, the chain goes on with the next item above.
  SNDRESULT Play(SndPlaybackParams& params) override;
  // The group's value for the object (null: every object with a request).
  void SetSwitch(uint32_t switchID, CSndRegisteredObj* gameObj) override;
  // Stops and breaks drop the requests they concern; pauses and resumes mark them.
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override;
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override;
  // The child's parameters go with it.
  SNDRESULT RemoveChild(SndUniqueID childID) override;

  // Every child's media; or, when the engine prepares a switch container's children
  // only for the game syncs that are prepared, those of the listed switches' packages,
  // the container then hearing of the group's later preparations. A failure undoes
  // what the call did.
  SNDRESULT PrepareData() override;
  void UnPrepareData() override;
  // One switch of the group was prepared or unprepared: its package's children follow.
  [[nodiscard]] SNDRESULT ModifyActiveState(uint32_t gameSyncID, bool prepare) override;
  bool IsPrepared() const { return m_prepared; }

  uint32_t GetCurrentValue(CSndRegisteredObj* gameObj) const;
  uint32_t GetNumActiveRequests() const { return m_requests.Count(); }
  uint32_t GetNumPackages() const { return m_packages.Count(); }
  uint32_t GetGroupID() const { return m_groupID; }
  uint32_t GetGroupType() const { return m_groupType; }
  uint32_t GetDefaultSwitch() const { return m_defaultSwitch; }
  bool GetContinuousValidation() const { return m_continuousValidation; }
  SndSwitchChildParams GetChildParams(SndUniqueID childID) const;
  // The package's children; null when the bank lists no package for the switch.
  const SndPoolArray<SndUniqueID>* GetPackage(uint32_t switchID) const;

protected:
  // As the random/sequence container: sounds and containers only, once, not itself.
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;
  // The old children of a switch change have left the chain of a request: it goes on.
  void GoOnAfterLeft(CSndContinuationList* list) override;

private:
  struct Package {
    uint32_t switchID;
    SndPoolArray<SndUniqueID>* children;
  };
  struct Request {
    SndPlaybackParams params; // without its continuous context, which does not outlive the play
    // The pauses that hold the play, as they hold its instances: as many resumes, or one
    // that resumes all, bring it back. A chain's count comes with a play that goes on it.
    uint32_t pauses;
    CSndContinuationList* pList; // the chain the request played on (a reference), or null
    bool held;                   // the chain is held while a switch change replaces its children
    // The outermost list of that chain (a reference), or null: a layer above the container
    // opens a new list for it on every pass of a looping chain, the outermost one stays.
    CSndContinuationList* pChain;
  };

  // The outermost list of the chain `list` belongs to, through the containers that opened
  // a list of their own for one of their children.
  static CSndContinuationList* ChainRoot(CSndContinuationList* list);

  // The request's play again, going on on the chain it played on, with `context` (filled
  // here) as its continuous context.
  static SndPlaybackParams OnRequestChain(const Request& request, SndContinuousContext& context);

  void Unsubscribe();
  // Each child of the list that is loaded; a failure unprepares those done before it.
  SNDRESULT PrepareChildren(const SndUniqueID* begin, const SndUniqueID* end);
  void UnprepareChildren(const SndUniqueID* begin, const SndUniqueID* end);
  // The package of every switch the group has prepared.
  SNDRESULT PrepareListed(bool prepare);
  void LeavePreparationGroup();
  const SndPoolArray<SndUniqueID>* PackageOrDefault(uint32_t switchID) const;
  // The history's count for the value after one more play; true the first time.
  bool AdvanceHistory(CSndRegisteredObj* gameObj, uint32_t value, uint32_t& count) const;
  SNDRESULT PlayChild(SndUniqueID childID, const SndPlaybackParams& params) const;
  // Plays the child on a list of its own below the chain `list` (which counts it).
  SNDRESULT PlayChildOnSubChain(SndUniqueID childID, const SndPlaybackParams& params,
                                CSndContinuationList* list, uint32_t pauseCount);
  void ChangeSwitch(uint32_t switchID, CSndRegisteredObj* gameObj);
  // Drops the request at `index`, giving back what it held.
  void DropRequest(uint32_t index);
  template <class Match> bool DropRequests(Match match);
  // What an action does to the held requests it concerns: a stop or break drops them (and
  // the object's switch history with them), a pause or resume counts on them as on their
  // instances.
  template <class Match>
  void ApplyToRequests(SndNodeActionKind kind, CSndRegisteredObj* gameObj, bool resumeAll, Match concerns);

  uint32_t m_groupID = 0;
  uint32_t m_groupType = kSwitchGroup;
  uint32_t m_defaultSwitch = 0;
  bool m_continuousValidation = false;
  bool m_subscribed = false;
  bool m_prepared = false;
  SndPoolArray<Package> m_packages;
  SndPoolArray<SndSwitchChildParams> m_childParams;
  SndPoolArray<Request> m_requests;
};
