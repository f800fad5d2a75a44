#pragma once
// Small nodes that stand in for sounds, containers and buses in the tests, fuzzing and
// benchmarks of the node base, until the hierarchy's own classes exist. Each is made in
// the default pool and entered in the node table, as a bank makes its nodes, and
// records the notifications that reach it. The sound hands them on to the instances
// that play it; the container and the bus to their children.
//
// Item readers for types 2 (sound) and 7 (container) read the ID and the node-base
// record, so that the bank reader loads writer-made items into them.

#include <cstdint>
#include <vector>

#include "sound/core/SndTypes.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace quill::tools {

// One notification as a node heard it.
struct SndTestNotice {
  enum class Kind : uint8_t { Param, Positioning, Bypass };
  Kind kind = Kind::Param;
  uint32_t id = 0;    // the property, the parameter, or the bypass bits
  float value = 0.0f; // the delta or value
  uint32_t mask = 0;  // bypass
  CSndRegisteredObj* gameObj = nullptr;
  std::vector<CSndRegisteredObj*> except;
};

// A mute ratio as a node heard it: for one game object, or for all (`all`).
struct SndTestMute {
  float ratio = 1.0f;
  CSndRegisteredObj* gameObj = nullptr;
  const void* muteKey = nullptr;
  bool all = false;
};

// What a node with children saw of one child's leaving.
struct SndTestRemoval {
  SndUniqueID childID = 0;
  bool childStillIndexed = false; // looked for in the node table, without a reference
};

// What each stand-in records.
struct SndTestRecorder {
  std::vector<SndTestNotice> notices;
  std::vector<uint32_t> updatedFx;
  std::vector<SndNodeActionParams> actions;
  std::vector<SndNodeActionExceptParams> exceptActions;
  std::vector<SndTestMute> mutes;
  uint32_t recalcs = 0;
};

class SndTestSound final : public CSndParameterNode, public SndTestRecorder {
public:
  explicit SndTestSound(SndUniqueID id) : CSndParameterNode(id) {}
  static SndTestSound* Create(SndUniqueID id);

  uint32_t GetTypeCode() const override { return 4; }
  uint32_t GetCategory() const override { return 3; }
  void NotifyParams(const SndParamNotification& notification) override;
  void PositioningChangeNotification(float value, uint32_t paramID, CSndRegisteredObj* gameObj,
                                     const SndGameObjList* except) override;
  void NotifyBypass(uint32_t bits, uint32_t mask, CSndRegisteredObj* gameObj,
                    const SndGameObjList* except) override;
  void RecalcNotification() override;
  void UpdateFx(uint32_t slot) override;
  void MuteNotification(float ratio, CSndRegisteredObj* gameObj, const void* muteKey) override {
    mutes.push_back({ratio, gameObj, muteKey, false});
  }
  void MuteNotificationAll(float ratio, const void* muteKey) override {
    mutes.push_back({ratio, nullptr, muteKey, true});
  }
  SNDRESULT ExecuteAction(const SndNodeActionParams& params) override {
    actions.push_back(params);
    return SND_Success;
  }
  void ExecuteActionExcept(const SndNodeActionExceptParams& params) override {
    exceptActions.push_back(params);
  }

  // Whether the bank reader reads an existing one again (as a partial load).
  bool rereadWanted = false;
};

// Children of any kind but buses; each child holds a reference on it.
class SndTestContainer final : public CSndParameterNode, public SndTestRecorder {
public:
  explicit SndTestContainer(SndUniqueID id) : CSndParameterNode(id) {}
  static SndTestContainer* Create(SndUniqueID id);
  ~SndTestContainer() override;

  uint32_t GetCategory() const override { return 2; }
  SNDRESULT AddChild(SndUniqueID childID) override;
  SNDRESULT RemoveChild(SndUniqueID childID) override;
  void NotifyParams(const SndParamNotification& notification) override;
  void RecalcNotification() override { ++recalcs; }

  std::vector<CSndParameterNodeBase*> children;
  std::vector<SndTestRemoval> removals;
};

// Nodes route to it as their output bus, or with `motion` as their motion bus; each
// child holds a reference on it. It follows global game-parameter values only.
class SndTestBus final : public CSndParameterNodeBase, public SndTestRecorder {
public:
  SndTestBus(SndUniqueID id, bool motion) : CSndParameterNodeBase(id), m_motion(motion) {}
  static SndTestBus* Create(SndUniqueID id, bool motion = false);
  ~SndTestBus() override;

  uint32_t GetCategory() const override { return m_motion ? 10 : 0; }
  uint32_t GetSubscriberType() const override;
  SNDRESULT AddChild(SndUniqueID childID) override;
  SNDRESULT RemoveChild(SndUniqueID childID) override;
  void NotifyParams(const SndParamNotification& notification) override;
  CSndParameterNodeBase* GetMixingBus() override;
  CSndParameterNodeBase* GetLimitingBus() override;
  void RecalcNotification() override { ++recalcs; }
  // Bus values are set directly.
  void SetBase(int16_t volumeTenths, int16_t lfeTenths, int16_t pitch, uint8_t lpf);

  bool mixes = false;     // answers GetMixingBus itself
  bool limitsOwn = false; // answers GetLimitingBus itself
  std::vector<CSndParameterNodeBase*> children;
  std::vector<SndTestRemoval> removals;

private:
  // Makes `bus` (null: none) the child's output bus, or its motion bus.
  void Link(CSndParameterNodeBase& child, CSndParameterNodeBase* bus) const;

  const bool m_motion;
};

// A writer-made record read into a node as an item reader reads it.
SNDRESULT ReadNodeRecord(CSndParameterNodeBase& node, const SndNodeBaseDesc& desc, bool feedback = false);
// Curves alone, as buses carry them.
SNDRESULT ReadNodeCurves(CSndParameterNodeBase& node, const std::vector<SndNodeCurveDesc>& curves);

struct SndTestNodeReaders {
  // Types 2 and 7 through the bank reader's registry; the rest is left as it is.
  static void Register();
  static void Unregister();
};

} // namespace quill::tools
