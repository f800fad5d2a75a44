#include "game/spawn/CSpawnManager.h"

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/base/GameServices.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/core/LuaHost.h"
#include "game/actors/CRetiree.h"
#include "game/actors/CRur.h"
#include "game/actors/IPlayWaveState.h"
#include "game/actors/WaveStates.h"
#include "game/level/CLevelEntrance.h"
#include "platform/system/Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Draws of a taken spawn point before the first free one is taken instead: the
// generator's 15 bits cannot name every point of a level with more than 32,768.
constexpr int kMaxPointDraws = 1000;

// How a door of each entrance type turns the retiree it lets in, in degrees; false for
// a type that neither turns it nor steps it back.
bool DoorTurn(std::int32_t entranceType, float& degrees) {
  switch (entranceType) {
  case 11:
    degrees = 0.0f;
    return true;
  case 15:
    degrees = 90.0f;
    return true;
  case 20:
    degrees = 180.0f;
    return true;
  case 21:
    degrees = -90.0f;
    return true;
  default:
    return false;
  }
}

// A finite number whose float is finite too.
bool FitsAFloat(double number) {
  return std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max();
}

CMatrix StandingAt(const CVector3& at) {
  CMatrix world;
  world.SetIdentity();
  world.m[3][0] = at.x;
  world.m[3][1] = at.y;
  world.m[3][2] = at.z;
  return world;
}

// A retiree of `kind` into the registry, or null when the pool has no room for one or
// the kind is not one of the three.
CRetiree* Build(std::int32_t kind, const CMatrix& world) {
  return CRetiree::Create(kind, false, false, world);
}

// Hands a built retiree to the registry; false, and the retiree gone, when the registry
// has no room left to keep it.
bool Keep(CRetiree* retiree) {
  try {
    GameServices::Registry().AddObject(retiree);
    return true;
  } catch (const CPoolBadAlloc&) {
    PoolDelete(retiree);
    return false;
  }
}

int LuaSpawnRetiree(lua_State* L) {
  const double type = lua_tonumber(L, 1);
  const double x = lua_tonumber(L, 2);
  const double y = lua_tonumber(L, 3);
  const double z = lua_tonumber(L, 4);
  lua_settop(L, 0);
  CSpawnManager::SpawnRetiree(type, x, y, z);
  return 0;
}

int LuaSpawnRetireeByRur(lua_State* L) {
  const double type = lua_tonumber(L, 1);
  lua_settop(L, 0);
  CSpawnManager::SpawnRetireeByHero(type);
  return 0;
}

// The kind a script names; 0 for none that can be built.
std::int32_t ScriptKind(double type) {
  if (!std::isfinite(type)) {
    return 0;
  }
  const double kind = std::trunc(type);
  return kind >= 1.0 && kind <= 3.0 ? static_cast<std::int32_t>(kind) : 0;
}

// A script's retiree: walking, and none of the wave's.
void Place(CRetiree* retiree) {
  if (retiree != nullptr) {
    retiree->SetState(CRetiree::kWalking);
    retiree->KeepOutOfWave();
    Keep(retiree);
  }
}

} // namespace

CSpawnManager& CSpawnManager::GetInstance() {
  static CSpawnManager manager;
  return manager;
}

void CSpawnManager::Init() {
  spawnTimer_ = 0.0f;
  currentLevel_ = -1;
  currentWave_ = 0;
  nextEntry_ = 0;
  table_ = LoadSpawnTable(kSpawnTablePath);
  done_ = false;
  RegisterLuaNative<LuaSpawnRetireeByRur>("CSpawnRetireeByRur");
  RegisterLuaNative<LuaSpawnRetiree>("CSpawnRetiree");
}

void CSpawnManager::Clear() {
  table_ = SpawnTable();
  entrances_.clear();
}

void CSpawnManager::StartWave(std::int32_t level, std::int32_t wave) {
  unbuilt_ = 0;
  spawnTimer_ = 0.0f;
  currentLevel_ = level;
  currentWave_ = wave;
  nextEntry_ = 0;
  done_ = false;
}

void CSpawnManager::HandleEvent(const GameEvent& event) {
  if (event.type == kRemoveEntranceEvent) {
    RemoveEntrance(reinterpret_cast<const CLevelEntrance*>(event.data));
  }
}

void CSpawnManager::AddEntrance(CLevelEntrance* door) {
  if (door != nullptr) {
    entrances_.push_back(door);
  }
}

void CSpawnManager::RemoveEntrance(const CLevelEntrance* door) {
  const auto it = std::find(entrances_.begin(), entrances_.end(), door);
  if (it != entrances_.end()) {
    entrances_.erase(it);
  }
}

void CSpawnManager::AddSpawnPoint(float x, float y, float z) {
  spawnPoints_.push_back(SpawnPoint{false, CVector3(x, y, z)});
}

std::int32_t CSpawnManager::LevelCount() const {
  return static_cast<std::int32_t>(table_.doors.size());
}

std::int32_t CSpawnManager::WaveCount(std::int32_t level) const {
  if (level < 0 || level >= LevelCount()) {
    return 0;
  }
  return static_cast<std::int32_t>(table_.doors[static_cast<std::size_t>(level)].size());
}

namespace {

const SpawnWave* WaveOf(const std::vector<SpawnLevelRecord>& levels, std::int32_t level, std::int32_t wave) {
  if (level < 0 || static_cast<std::size_t>(level) >= levels.size()) {
    return nullptr;
  }
  const SpawnLevelRecord& waves = levels[static_cast<std::size_t>(level)];
  if (wave < 0 || static_cast<std::size_t>(wave) >= waves.size()) {
    return nullptr;
  }
  return &waves[static_cast<std::size_t>(wave)];
}

} // namespace

const SpawnWave* CSpawnManager::DoorWave() const {
  return WaveOf(table_.doors, currentLevel_, currentWave_);
}

const SpawnWave* CSpawnManager::PointWave() const {
  return WaveOf(table_.spawnPoints, currentLevel_, currentWave_);
}

std::size_t CSpawnManager::PlacedPointCount() const {
  const SpawnWave* const wave = PointWave();
  return wave != nullptr ? std::min(wave->entries.size(), spawnPoints_.size()) : 0;
}

std::uint32_t CSpawnManager::GetWaveRetireeCount() const {
  // Those the pool had no room for when the wave was prepared never come.
  std::size_t count = PlacedPointCount() - std::min(unbuilt_, PlacedPointCount());
  if (const SpawnWave* const wave = DoorWave()) {
    count += static_cast<std::size_t>(
        std::count_if(wave->entries.begin(), wave->entries.end(), [this](const SpawnEntry& entry) {
          return static_cast<std::size_t>(entry.entrance) < entrances_.size();
        }));
  }
  return static_cast<std::uint32_t>(count);
}

std::uint32_t CSpawnManager::GetRequiredCount() const {
  const SpawnWave* const wave = DoorWave();
  // A "min" below zero asks that none be saved: taken as a 32-bit count it would be
  // beyond reach, and the wave would fail on its first frame every time.
  const std::uint32_t min = wave != nullptr && wave->min > 0 ? static_cast<std::uint32_t>(wave->min) : 0;
  // So would one above the retirees the level lets come (entries on spawn points or at
  // doors it does not have): it asks for every one of them instead.
  return std::min(min, GetWaveRetireeCount());
}

float CSpawnManager::GetWaveTime() const {
  const SpawnWave* const wave = DoorWave();
  return wave != nullptr ? wave->time : 0.0f;
}

void CSpawnManager::Update(float frameTime) {
  if (done_) {
    return;
  }
  spawnTimer_ += frameTime;
  if (spawnTimer_ < kDoorInterval) {
    return;
  }
  const SpawnWave* const wave = DoorWave();
  const std::size_t count = wave != nullptr ? wave->entries.size() : 0;
  if (nextEntry_ < 0 || static_cast<std::size_t>(nextEntry_) >= count) {
    return;
  }
  if (!SpawnAtDoor(wave->entries[static_cast<std::size_t>(nextEntry_)])) {
    return; // the door is busy: the same entry tries again next frame
  }
  spawnTimer_ = 0.0f;
  ++nextEntry_;
  if (static_cast<std::size_t>(nextEntry_) >= count) {
    nextEntry_ = 0;
    done_ = true;
  }
}

bool CSpawnManager::SpawnAtDoor(const SpawnEntry& entry) {
  if (static_cast<std::size_t>(entry.entrance) >= entrances_.size()) {
    return true; // no such door: in without a retiree (and not counted as one)
  }
  CLevelEntrance* const door = entrances_[static_cast<std::size_t>(entry.entrance)];
  if (door->IsOpen()) {
    return false;
  }
  door->Open();
  CRetiree* const retiree = Build(entry.type, StandingAt(door->GetPosition()));
  if (retiree != nullptr) {
    float degrees = 0.0f;
    if (DoorTurn(door->EntranceType(), degrees)) {
      CMatrix& world = retiree->World();
      world.RotateYDegrees(degrees);
      world.Translate(0.0f, 0.0f, -retiree->CollisionRadius());
    }
    retiree->SetState(CRetiree::kEntering);
  }
  if (retiree == nullptr || !Keep(retiree)) {
    // Counted as one to come: it never will.
    if (IPlayWaveState* const play = PlayWaveState()) {
      play->RetireeRemoved();
    }
  }
  return true;
}

void CSpawnManager::PrepareWave() {
  unbuilt_ = 0;
  const SpawnWave* const wave = PointWave();
  const std::size_t places = PlacedPointCount();
  for (std::size_t i = 0; i < places; ++i) {
    const SpawnEntry& entry = wave->entries[i];
    CMatrix world;
    world.SetIdentity();
    world.RotateYDegrees(static_cast<float>(plat::Rand() % 360));
    const std::int64_t k = -static_cast<std::int64_t>(entry.entrance);
    std::size_t point = 0;
    if (k >= 1 && static_cast<std::size_t>(k) <= spawnPoints_.size() &&
        !spawnPoints_[static_cast<std::size_t>(k - 1)].taken) {
      point = static_cast<std::size_t>(k - 1);
    } else {
      int draws = 0;
      do {
        point = static_cast<std::size_t>(plat::Rand()) % spawnPoints_.size();
      } while (spawnPoints_[point].taken && ++draws < kMaxPointDraws);
      while (spawnPoints_[point].taken) {
        point = (point + 1) % spawnPoints_.size();
      }
    }
    SpawnPoint& spot = spawnPoints_[point];
    world.m[3][0] = spot.position.x;
    world.m[3][1] = spot.position.y;
    world.m[3][2] = spot.position.z;
    spot.taken = true;
    CRetiree* const retiree = Build(entry.type, world);
    if (retiree == nullptr || !Keep(retiree)) {
      ++unbuilt_;
    }
  }
  for (SpawnPoint& spot : spawnPoints_) {
    spot.taken = false;
  }
}

void CSpawnManager::SpawnRetiree(double type, double x, double y, double z) {
  const std::int32_t kind = ScriptKind(type);
  // Judged as the floats the retiree stands at: a script's number past a float's range
  // is finite, its float is not, and from there the walk spreads NaN.
  if (kind == 0 || !FitsAFloat(x) || !FitsAFloat(y) || !FitsAFloat(z)) {
    return;
  }
  Place(
      Build(kind, StandingAt(CVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)))));
}

void CSpawnManager::SpawnRetireeByHero(double type) {
  const std::int32_t kind = ScriptKind(type);
  IPlayWaveState* const play = PlayWaveState();
  const CRur* const hero = play != nullptr ? play->Hero() : nullptr;
  if (kind == 0 || hero == nullptr) {
    return;
  }
  const CMatrix& m = hero->World();
  const CVector3 at(m.m[3][0] + kInFrontOfHero * m.m[2][0], m.m[3][1] + kInFrontOfHero * m.m[2][1],
                    m.m[3][2] + kInFrontOfHero * m.m[2][2]);
  Place(Build(kind, StandingAt(at)));
}
