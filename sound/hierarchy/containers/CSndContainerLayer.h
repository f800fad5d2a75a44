#pragma once
// A layer of a layer container, kept in the index's layer table. It drives the volume,
// LFE, pitch and low-pass of the container's children it is associated with through game
// parameters of its own, and cross-fades them: a curve per associated child turns the
// value of the cross-fade game parameter into dB, which the child's voices take as a
// ratio in their mute maps.
//
// A child is linked (the layer listed on it) only while its parent is the layer's owner;
// the association itself outlives a link, so that a child loaded later finds it.

#include <cstdint>

#include "platform/system/ByteReader.h"
#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndIndexable.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/core/syncs/CSndConversionTable.h"
#include "sound/hierarchy/CSndLayer.h"

class CSndParameterNode;
class CSndParameterNodeBase;

class CSndContainerLayer final : public CSndIndexable, public CSndLayer {
public:
  // The scaling every association curve is read with: dB values.
  static constexpr uint32_t kAssociationScaling = SndCurveScaling_DbUnclamped;

  // A new layer without associations or game parameters, in the layer table with one
  // reference; null when the pool has no room.
  [[nodiscard]] static CSndContainerLayer* Create(SndUniqueID id);
  explicit CSndContainerLayer(SndUniqueID id) : CSndIndexable(id) {}
  ~CSndContainerLayer() override;

  // Through the layer table, under its lock.
  uint32_t AddRef() override;
  uint32_t Release() override;

  // One layer of an item at the reader's position: its ID (already read by the
  // container), game-parameter curves, cross-fade parameter and default, and
  // associations. SND_Fail for a count the item cannot hold, SND_InsufficientMemory for
  // the association array, else the first curve or subscription failure.
  SNDRESULT ReadFromBank(plat::ByteReader& reader);

  // Unlinks every association, takes the owner (null: none), then links every one it
  // can. The first linking failure; the others are linked all the same.
  SNDRESULT SetOwner(CSndParameterNodeBase* owner);
  CSndParameterNodeBase* GetOwner() const { return m_pOwner; }

  // The curve of a child (none: without points), made on first need; the child, when
  // linked, gathers its parameters again. SND_InsufficientMemory when the association
  // or its curve cannot be kept.
  SNDRESULT SetChildAssociation(SndUniqueID childID, const SndRTPCGraphPoint* points, uint32_t count);
  // SND_Success, SND_Fail when the child's parent is another node; nothing is linked
  // while the layer has no owner or the child no parent.
  SNDRESULT LinkChild(SndUniqueID childID);
  // Forgets the association of the child. 16 when there was none.
  SNDRESULT RemoveChildAssociation(SndUniqueID childID);

  // A curve of one of the layer's parameters (0 volume, 1 LFE, 2 pitch, 3 low-pass);
  // other parameters are not the layer's to drive and are left out.
  SNDRESULT SetRTPCCurve(uint32_t rtpcID, uint32_t paramID, uint32_t curveID, uint32_t scaling,
                         const SndRTPCGraphPoint* points, uint32_t count);
  // Leaves the old cross-fade parameter for the new one (0: none); on failure the layer
  // has none and the failure is returned. The active children are refreshed.
  SNDRESULT SetCrossFadeRTPC(uint32_t rtpcID);
  // A value of no number is ignored.
  void SetCrossFadeDefault(float value);

  uint32_t GetRTPCBits() const { return m_rtpcBits; }
  uint32_t GetCrossFadeRTPC() const { return m_crossFadeRTPC; }
  float GetCrossFadeDefault() const { return m_crossFadeDefault; }
  uint32_t GetNumAssociations() const { return m_associations.Count(); }
  bool HasAssociation(SndUniqueID childID) const { return Find(childID) >= 0; }
  bool IsLinked(SndUniqueID childID) const;
  // The number of points of the child's curve; 0 without an association or a curve.
  uint32_t GetCurvePointCount(SndUniqueID childID) const;

  // The ratio a cross-fade value gives through a curve: (dB + 96.3) / 96.3.
  static float RatioOf(const CSndConversionTable& curve, float value);

  // ---- what the game-parameter manager calls --------------------------------------
  bool HasActiveChild() override;
  void SetRTPC(SndRTPCSubscription* subscription, uint32_t paramID, uint32_t rtpcID, float value,
               CSndRegisteredObj* gameObj, const SndGameObjList* keepOwn) override;
  void NotifyActiveChildren(CSndRegisteredObj* gameObj, float value) override;
  void ForgetCrossFade(CSndRegisteredObj* gameObj) override;
  void RefreshActiveChildren() override;

  // ---- what an associated child calls while its voices gather their parameters -----
  void GetAudioParameters(const CSndParameterNodeBase& child, SndAudioParams& params, uint32_t mask,
                          CSndRegisteredObj* gameObj, CSndMuteMap* muteMap) override;

private:
  struct Association {
    SndUniqueID childID;
    CSndParameterNode* pChild;   // set while linked; no reference
    CSndConversionTable* pCurve; // null without points
  };

  void LeaveOwners() override;
  int32_t Find(SndUniqueID childID) const;
  // Hands the voices of `gameObj` (null: every object's) of each active associated child
  // the ratio of `value`; `own` when it is the object's own value. `replaceOwn` takes an
  // object's own ratio away first, for a value of the object's that is gone.
  void CrossFadeActiveChildren(CSndRegisteredObj* gameObj, float value, bool own, bool replaceOwn);
  // The cross-fade value a voice of `gameObj` takes: the object's own (`own` set), else the
  // global value, else the layer's default.
  float CrossFadeValue(CSndRegisteredObj* gameObj, bool& own) const;
  int32_t FindLinked(const CSndParameterNodeBase& child) const;
  SNDRESULT Link(Association& association);
  void Unlink(Association& association);
  void FreeCurve(Association& association);
  // Everything the layer holds in other objects: links, subscriptions, registration.
  void LetGo();
  void* RTPCSubscriber() { return static_cast<CSndLayer*>(this); }

  SndPoolArray<Association> m_associations;
  uint32_t m_rtpcBits = 0;
  CSndParameterNodeBase* m_pOwner = nullptr;
  uint32_t m_crossFadeRTPC = 0;
  float m_crossFadeDefault = 0.0f;
};
