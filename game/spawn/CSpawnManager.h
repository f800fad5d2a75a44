#pragma once

#include "engine/core/IListener.h"
#include "engine/math/CVector3.h"
#include "game/spawn/SpawnTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CLevelEntrance;

// Which retirees enter the level, where and when. The spawn table's door retirees walk
// in one after another through the level's entrance doors, one every 3 seconds when
// their door is free; its spawn-point retirees stand on the level's spawn points from
// the wave's start. The play state sets the level and the wave, prepares each wave,
// runs the manager while the wave runs and asks it about the wave; the level select
// reads how many levels and waves there are.
//
// Every query answers 0 for a level or wave the table does not hold (and while no level
// is set). Main thread only.
class CSpawnManager : public IListener {
public:
  // Seconds between two door retirees.
  static constexpr float kDoorInterval = 3.0f;
  // Removes the entrance whose pointer is its data.
  static constexpr std::int32_t kRemoveEntranceEvent = 26;
  // How far in front of the hero "CSpawnRetireeByRur" puts its retiree.
  static constexpr float kInFrontOfHero = 30.0f;

  struct SpawnPoint {
    bool taken = false;
    CVector3 position;
  };

  static CSpawnManager& GetInstance();

  CSpawnManager() = default;
  CSpawnManager(const CSpawnManager&) = delete;
  CSpawnManager& operator=(const CSpawnManager&) = delete;
  // Forgets the entrance doors: they are the registry's.
  ~CSpawnManager() = default;

  // No level, wave 0; the table read again from "Spawn.xml"; the two script commands.
  void Init();
  // Door retirees, while the wave runs.
  void Update(float frameTime);
  // Places the wave's spawn-point retirees, at most one per spawn point.
  void PrepareWave();
  // The tables and the entrance doors go (the doors stay in the world).
  void Clear();
  // Sets the level and the wave (whatever the table holds) with no door retiree in yet.
  void StartWave(std::int32_t level, std::int32_t wave);

  void HandleEvent(const GameEvent& event) override;

  void AddEntrance(CLevelEntrance* door);
  // Keeps the others in order; nothing when it is not there.
  void RemoveEntrance(const CLevelEntrance* door);
  void ClearSpawnPoints() { spawnPoints_.clear(); }
  void AddSpawnPoint(float x, float y, float z);

  // The level select's questions.
  std::int32_t LevelCount() const;
  std::int32_t WaveCount(std::int32_t level) const;

  // The play state's, on the current level and wave. The retirees of the wave that will
  // be in the world: door retirees whose door the level has, and spawn-point retirees
  // as far as its spawn points go and the pool had room for them.
  std::uint32_t GetWaveRetireeCount() const;
  // The wave's "min": none for one below zero, and at most GetWaveRetireeCount.
  std::uint32_t GetRequiredCount() const;
  float GetWaveTime() const;

  std::int32_t CurrentLevel() const { return currentLevel_; }
  std::int32_t CurrentWave() const { return currentWave_; }
  std::int32_t NextEntry() const { return nextEntry_; }
  float SpawnTimer() const { return spawnTimer_; }
  bool IsDone() const { return done_; }
  const SpawnTable& Table() const { return table_; }
  const std::vector<CLevelEntrance*>& Entrances() const { return entrances_; }
  const std::vector<SpawnPoint>& SpawnPoints() const { return spawnPoints_; }

  // The script commands' work: a retiree of `type` (1 to 3) walking from (x, y, z), or
  // 30 ahead of the play state's hero. Nothing for another type, a number that is not
  // finite, or without a hero.
  static void SpawnRetiree(double type, double x, double y, double z);
  static void SpawnRetireeByHero(double type);

private:
  const SpawnWave* DoorWave() const;
  const SpawnWave* PointWave() const;
  // False when the door is busy; true when the entry is in (or has no door to use).
  bool SpawnAtDoor(const SpawnEntry& entry);
  std::size_t PlacedPointCount() const;

  std::int32_t currentLevel_ = -1;
  std::int32_t currentWave_ = 0;
  std::int32_t nextEntry_ = 0;
  float spawnTimer_ = 0.0f;
  bool done_ = false;
  SpawnTable table_;
  std::vector<CLevelEntrance*> entrances_;
  std::vector<SpawnPoint> spawnPoints_;
  // Spawn-point retirees of the wave the pool had no room for.
  std::size_t unbuilt_ = 0;
};
