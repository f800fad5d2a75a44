#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/effects/CEffectBase.h"
#include "engine/effects/ParticleRecords.h"
#include "platform/system/Mutex.h"

#include <cstdint>

class CGPUMesh;
class CRenderInstance;

// The particle spawner ("particle" scripts): a fixed pool of particle slots and the
// particle types of its script. Each update ages the living particles (colour, size
// and rotation follow their age; velocity and position integrate a constant
// acceleration), frees the expired ones and spawns new ones at the script's rate and
// minimum population; each living particle is drawn as a camera-facing quad of its
// own. The effect's own mutex guards both vectors against Render.
//
// Random values come from the platform's generator, seeded with the wall clock's
// seconds at each Load: a value between a and b is a + (b - a) * Rand() / 32767.
class CTestEffect final : public CEffectBase {
public:
  CTestEffect() = default;
  ~CTestEffect() override;

  void Update(float frameTime) override;
  void Render() override;
  // A script without particle types loads, and spawns nothing. Counts the game's pool
  // could never hold ("ParticleTypes", "MaxParticles") are refused with the "Error" box,
  // as is a pool that cannot be had now; the effect then keeps what it had.
  void Load(std::string_view scriptPath) override;
  // The target takes the particles Load spawned, each at its spawn offset from the
  // target's own world matrix: the target's render instance is placed first.
  void CopyTo(IEffect& target) const override;

  // The type of the next spawn: the first below its minimum count, else the first
  // below its maximum, else a random one; the type's count grows by one.
  std::uint32_t PickType();
  // The shared lifetime when lifetimes are synchronised, else one between the type's
  // minimum and maximum life.
  float PickLifetime(std::uint32_t type);

  std::uint32_t MinParticles() const { return minParticles_; }
  std::uint32_t MaxParticles() const { return maxParticles_; }
  std::uint32_t TypeCount() const { return typeCount_; }
  std::uint32_t LiveCount() const { return liveCount_; }
  float Elapsed() const { return elapsed_; }
  float Duration() const { return duration_; }
  float SpawnInterval() const { return spawnInterval_; }
  float SharedLifetime() const { return sharedLifetime_; }
  bool Looped() const { return looped_; }
  bool SyncLifetimes() const { return syncLifetimes_; }
  bool GunBound() const { return gunBound_; }
  const PoolVector<ParticleType>& Types() const { return types_; }
  const PoolVector<Particle>& Particles() const { return particles_; }

private:
  // The living particles' draws with the effect held as `Effect`.
  template <class Effect>
  void DrawParticles(Effect& effect, const CGPUMesh& quad, const CRenderInstance& instance);
  void Spawn(Particle& particle, const CMatrix& frame);
  void Age(Particle& particle, float frameTime);
  // Where spawns start: the hero's gun for a gun-bound effect whose hero has one, else
  // the effect's own world matrix.
  CMatrix SpawnFrame();
  float RandomSharedLifetime() const;

  std::uint32_t minParticles_ = 0;
  std::uint32_t maxParticles_ = 0;
  std::uint32_t typeCount_ = 0;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  float spawnInterval_ = 0.0f;
  float spawnTimer_ = 0.0f;
  std::uint32_t liveCount_ = 0;
  bool looped_ = false;
  bool syncLifetimes_ = false;
  bool gunBound_ = false;
  float sharedLifetime_ = 0.0f;
  float sharedLifetimeTimer_ = 0.0f;
  // The frame the particles Load spawned were spawned from.
  CMatrix loadFrame_;
  plat::Mutex lock_;
  PoolVector<ParticleType> types_;
  PoolVector<Particle> particles_;
};
