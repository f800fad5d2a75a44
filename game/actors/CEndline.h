#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/core/IListener.h"
#include "engine/math/CVector3.h"
#include "game/level/CLevelObject.h"
#include "game/level/ILevelEndline.h"

#include <cstddef>
#include <cstdint>

class CLevelExit;
class CRetiree;

// Where retirees queue and board. The level places its slot points (in pairs: slots 0
// and 1 are the front row, 2k and 2k + 1 row k), its zone and the exit point; retirees
// that come into the zone are called to a free slot and move up the queue; a group
// whose front-row members have arrived boards when the hero says so, and is scored
// through the play state. The play state and the tutorial each own one.
//
// Every retiree in play has a record here for as long as it lives. Main thread only.
class CEndline : public CLevelObject, public IListener, public ILevelEndline {
public:
  // A record's wait in the front row before it gives up, and when its bubble fades.
  static constexpr float kWaitTime = 10.0f;
  static constexpr float kFadeTime = 5.0f;
  // The events the line listens to while it is up (between Init and Shutdown).
  static constexpr std::int32_t kAddEvent = 14;
  static constexpr std::int32_t kRemoveEvent = 15;
  static constexpr std::int32_t kReleaseEvent = 16;
  static constexpr std::int32_t kArrivedEvent = 17;
  static constexpr std::int32_t kLoadEvent = 19;
  static constexpr std::int32_t kBoardEvent = 20;

  struct Record {
    CRetiree* retiree = nullptr;
    std::int32_t slot = -1;
    std::int32_t previousSlot = -1;
    bool arrived = false;
    float waitTimer = kWaitTime;
  };
  // What the retirees lining up are told of the line.
  struct Line {
    CVector3 minimum;
    CVector3 maximum;
    PoolVector<CVector3> points;
  };

  CEndline();
  // Stops listening.
  ~CEndline() override;

  // At every level load of its state: a sound object of its own, listening to its six
  // events, no departing retirees, no records; the line is up.
  void Init();
  // When its state is left for good: no records, no slots, no events.
  void Shutdown();
  // At every level and wave load: no records, every slot free.
  void ResetLine();

  // Once per retiree: a second add of the same one does nothing.
  void AddRetiree(CRetiree* retiree);
  // The retiree's record goes and frees its slot; nothing when it has none.
  void RemoveRetiree(const CRetiree* retiree);
  // The retiree's slot is freed and kept as its previous one.
  void ReleaseSlot(const CRetiree* retiree);

  Line GetLine() const;

  // The line step (calling retirees in the zone to free slots, the front row's wait),
  // the exit door shut once nobody is departing, then the queue moving up.
  void Update(float frameTime) override;
  void HandleEvent(const GameEvent& event) override;

  // ILevelEndline.
  IGameObject& LineObject() override { return *this; }
  void ClearPlaces() override;
  // Keeps the points in rows by depth, each pair ordered by x; one more free slot.
  void AddSlotPoint(const CVector3& point) override;
  void SetZone(const CVector3& minimum, const CVector3& maximum) override;
  void SetExitPoint(const CVector3& point) override { exitPoint_ = point; }
  void SetExitDoor(CLevelExit* door) override { exitDoor_ = door; }
  CLevelExit* ExitDoor() const override { return exitDoor_; }

  const PoolVector<Record>& Records() const { return records_; }
  const PoolVector<CVector3>& SlotPoints() const { return points_; }
  bool IsSlotFree(std::size_t slot) const { return slot < free_.size() && free_[slot]; }
  const CVector3& ExitPoint() const { return exitPoint_; }
  const CVector3& ZoneMinimum() const { return zoneMinimum_; }
  const CVector3& ZoneMaximum() const { return zoneMaximum_; }
  std::int32_t DepartingCount() const { return departing_; }
  bool IsActive() const { return active_; }
  // The hero's word to board is heard only while boarding is on (the tutorial turns it
  // off and on again); on from construction.
  void SetBoardingEnabled(bool enabled) { boardingEnabled_ = enabled; }
  bool BoardingEnabled() const { return boardingEnabled_; }

private:
  Record* Find(const CRetiree* retiree);
  void Release(Record& record);
  bool ValidSlot(std::int32_t slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < free_.size();
  }
  void LineStep(float frameTime);
  void MoveUp();
  void Board();
  // Gives the sound object of the last Init back to the engine.
  void ReleaseSoundObject();
  // Whether the pointer names a retiree the registry holds; it is not followed.
  static bool IsLiveRetiree(const CRetiree* retiree);

  CLevelExit* exitDoor_ = nullptr;
  CVector3 exitPoint_{0.0f, 0.0f, 0.0f};
  std::int32_t departing_ = 0;
  PoolVector<Record> records_;
  CVector3 zoneMinimum_{0.0f, 0.0f, 0.0f};
  CVector3 zoneMaximum_{0.0f, 0.0f, 0.0f};
  PoolVector<CVector3> points_;
  PoolVector<bool> free_;
  bool active_ = false;
  bool boardingEnabled_ = true;
  std::uint32_t soundObject_ = 0;
  bool hasSoundObject_ = false;
};
