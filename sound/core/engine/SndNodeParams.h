#pragma once
// The records a node's parameters travel in: the parameter IDs shared by game-parameter
// curves and notifications, the sums a playing instance gathers up the hierarchy, and
// the change notices that reach playing instances.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndIndexable;
class CSndParameterNodeBase;
class CSndRegisteredObj;

// Parameter IDs: game-parameter curves, notifications to playing instances and the
// record of which parameters curves drive all use them.
enum SndNodeParamID : uint32_t {
  SndParam_Volume = 0, // dB
  SndParam_Lfe = 1,    // dB
  SndParam_Pitch = 2,  // cents
  SndParam_Lpf = 3,    // 0 to 100
  SndParam_Priority = 8,
  SndParam_MaxInstances = 9,
  SndParam_PanLeftRight = 20, // percent
  SndParam_PanFrontRear = 21, // percent
  SndParam_BypassFx0 = 24,    // 24 to 27: one effect slot each
  SndParam_BypassAllFx = 28,
  SndParam_FeedbackVolume = 29, // dB
  SndParam_FeedbackLpf = 30,
  SndParam_PathTransitionTime = 36,
};
// Each parameter ID below this has a bit of its own in a node's record of driven
// parameters.
inline constexpr uint32_t kSndNumNodeParamBits = 64;

// Which parameters a gathering still wants.
inline constexpr uint32_t kSndAudioParamVolume = 0x1;
inline constexpr uint32_t kSndAudioParamPitch = 0x2;
inline constexpr uint32_t kSndAudioParamLpf = 0x4;
inline constexpr uint32_t kSndAudioParamLfe = 0x8;
inline constexpr uint32_t kSndAudioParamAll = 0xF;

// Volume and LFE in dB, pitch in cents, the low-pass value; every term added.
struct SndAudioParams {
  float volume = 0.0f;
  float lfe = 0.0f;
  float pitch = 0.0f;
  float lpf = 0.0f;
};

// Game objects that keep a value of their own for a game parameter, handed along with
// a global change so that their sounds are left alone.
struct SndGameObjList {
  CSndRegisteredObj* const* objects = nullptr;
  uint32_t count = 0;

  bool Contains(const CSndRegisteredObj* gameObj) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (objects[i] == gameObj) {
        return true;
      }
    }
    return false;
  }
};

// A change of one property for the playing instances of a node and of those below it:
// a delta for volume, LFE, pitch, low-pass and the motion ones, the new value for the
// priority. Only the instances of `gameObj` when it is given; none of the objects on
// `except`.
struct SndParamNotification {
  uint32_t property = 0;
  float value = 0.0f;
  CSndRegisteredObj* gameObj = nullptr;
  const SndGameObjList* except = nullptr;

  bool Concerns(const CSndRegisteredObj* instanceObj) const {
    if (gameObj != nullptr) {
      return instanceObj == gameObj;
    }
    return except == nullptr || !except->Contains(instanceObj);
  }
};

// A node's priority as plays see it.
struct SndNodePriority {
  float priority = 50.0f;
  float distanceOffset = 0.0f; // 0 unless the deciding node applies its offset
};

// One of the four insert-effect slots of a node.
inline constexpr uint32_t kSndNumFxSlots = 4;
inline constexpr uint8_t kSndBypassAllFx = 0x10; // bits 0-3: one slot each
inline constexpr uint8_t kSndFxBypassBits = 0x1F;

struct SndFxSlot {
  uint8_t rendered = 0;     // the effect is already in the media
  uint8_t shareSet = 0;     // the ID is a share set's, else a custom effect's
  SndUniqueID effectID = 0; // 0: empty
};

struct SndFXChunk {
  SndFxSlot slots[kSndNumFxSlots];
  uint8_t bypassBits = 0;
};

// What a node hands out of one of its slots: the effect with a reference for the
// caller (null when the slot is empty) and whether it is bypassed.
struct SndFxLookup {
  CSndIndexable* effect = nullptr;
  bool bypassed = false;
};

// One line of a walk over a subtree.
struct SndChildInfo {
  SndUniqueID childID = 0;
  SndUniqueID parentID = 0;
  uint32_t depth = 0;
};

// What a motion voice gathers up the hierarchy: the motion volume and low-pass of the
// nodes, the motion bus the first node with one routes to, and the volumes of the audio
// buses that the sound's output passes before its first bus with an insert effect.
struct SndFeedbackParams {
  CSndParameterNodeBase* pFeedbackBus = nullptr;
  float volume = 0.0f;    // dB
  float busVolume = 0.0f; // dB
  float lpf = 0.0f;
  uint16_t busSet = 0; // 0xFFFF once the motion bus is taken
};
