#include "engine/effects/CTestEffect.h"

#include "engine/base/GameLocks.h"
#include "engine/base/GameServices.h"
#include "engine/base/IGameWorld.h"
#include "engine/effects/CEffectScript.h"
#include "engine/effects/EffectDrawing.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "platform/gfx/headless/HeadlessEffect.h"
#include "platform/system/Clock.h"
#include "platform/system/ProfileFile.h"
#include "platform/system/Random.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <typeinfo>

namespace {

constexpr const char* kSpawner = "PARTICLE SPAWNER";

// A value between a and b with a fresh draw of the generator, in double precision as
// the scripts were tuned with.
float RandomBetween(float a, float b) {
  const double r = static_cast<double>(plat::Rand()) / 32767.0;
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(b - a) * r);
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

RenderColor Lerp(const RenderColor& a, const RenderColor& b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// Colour components are whole numbers 0..255, larger ones held at 255.
float Component(const CEffectScript& script, const char* section, const char* key) {
  return static_cast<float>(std::min<std::uint32_t>(script.Unsigned(section, key, 255), 255)) / 255.0f;
}

// The vector keys are read as text and converted as atoi would, without its overflow.
float TextNumber(const CEffectScript& script, const char* section, const char* key) {
  return static_cast<float>(plat::ParseProfileInt(script.String(section, key, "0")));
}

void ReadRange(const CEffectScript& script, const char* section, const char* prefix, float (&min)[3],
               float (&max)[3]) {
  static constexpr const char* kAxes[3] = {"X", "Y", "Z"};
  for (int axis = 0; axis < 3; ++axis) {
    min[axis] = TextNumber(script, section, (std::string(prefix) + "Min" + kAxes[axis]).c_str());
  }
  for (int axis = 0; axis < 3; ++axis) {
    max[axis] = TextNumber(script, section, (std::string(prefix) + "Max" + kAxes[axis]).c_str());
  }
}

ParticleType ReadType(const CEffectScript& script, std::uint32_t number) {
  char section[32];
  std::snprintf(section, sizeof section, "PARTICLE%u", number);
  ParticleType type;
  type.texture = GameServices::Video().LoadTexture(script.String(section, "Texture"));
  type.size = static_cast<float>(script.Unsigned(section, "Size", 1000)) / 1000.0f;
  const std::uint32_t endSize = script.Unsigned(section, "EndSize", 0);
  type.endSize = endSize == 0 ? type.size : static_cast<float>(endSize) / 1000.0f;
  const std::uint32_t midSize = script.Unsigned(section, "MidSize", 0);
  type.midSize =
      midSize == 0 ? type.size + (type.endSize - type.size) * 0.5f : static_cast<float>(midSize) / 1000.0f;
  ReadRange(script, section, "SpawnOffset", type.offsetMin, type.offsetMax);
  ReadRange(script, section, "Velocity", type.velocityMin, type.velocityMax);
  ReadRange(script, section, "Acceleration", type.accelerationMin, type.accelerationMax);
  type.startColor = {Component(script, section, "StartR"), Component(script, section, "StartG"),
                     Component(script, section, "StartB"), Component(script, section, "StartA")};
  type.endColor = {Component(script, section, "EndR"), Component(script, section, "EndG"),
                   Component(script, section, "EndB"), Component(script, section, "EndA")};
  type.startRotation = static_cast<float>(script.Int(section, "StartRot", 0)) * kDegreesToRadians;
  type.endRotation = static_cast<float>(script.Int(section, "EndRot", 0)) * kDegreesToRadians;
  type.randomRotation = script.Int(section, "RandomRotation", 0) != 0;
  type.maxCount = static_cast<float>(script.Unsigned(section, "MaxParticles", 0));
  type.minCount = static_cast<float>(script.Unsigned(section, "MinParticles", 0));
  type.maxLife = static_cast<float>(script.Int(section, "MaxLife", 0)) / 1000.0f;
  type.minLife = static_cast<float>(script.Int(section, "MinLife", 0)) / 1000.0f;
  return type;
}

// The draws of one effect's particles, one after another with nothing else drawing
// between them: each sets the particle's own values (found by name once), commits them
// and draws the quad. `Effect` is the class the effect is held as: the effect interface,
// or the class every device's effects are of, whose passes and setters then inline.
template <class Effect> class ParticleSprites {
public:
  ParticleSprites(Effect& effect, const CGPUMesh& quad, const CMatrix& view)
      : effect_(effect), quad_(quad), turns_(view) {}

  bool SharedSet() const { return found_; }
  void FindOwnValues() {
    world_ = effect_.ParameterByName("xWorld");
    turn_ = effect_.ParameterByName("xRot");
    picture_ = effect_.ParameterByName("rur1");
    ambient_ = effect_.ParameterByName("gAmbientMtrl");
    width_ = effect_.ParameterByName("gWidth");
    height_ = effect_.ParameterByName("gHeight");
    found_ = true;
  }

  void Draw(const Particle& particle) {
    effect_.SetMatrix(world_, particle.world);
    // The effect holds its values through End and Begin, so a turn the same as the
    // particle's before is still set: its matrix is neither worked out nor set again.
    if (!turnSet_ ||
        std::bit_cast<std::uint32_t>(particle.rotation) != std::bit_cast<std::uint32_t>(rotationSet_)) {
      SetTurn(particle.rotation);
    }
    if (particle.texture != textureSet_) {
      SetPicture(particle.texture);
    }
    effect_.SetValue(ambient_, &particle.color, sizeof particle.color);
    effect_.SetFloat(width_, particle.width);
    effect_.SetFloat(height_, particle.height);
    effect_.CommitChanges();
    quads_.Draw(quad_);
  }

private:
  // Aside from the draw: a particle mostly keeps the turn and picture of the one before.
  [[gnu::noinline]] void SetTurn(float rotation) {
    effect_.SetMatrix(turn_, turns_.Turn(rotation));
    rotationSet_ = rotation;
    turnSet_ = true;
  }
  [[gnu::noinline]] void SetPicture(std::int32_t texture) {
    if (texture != -1) {
      effect_.SetTexture(picture_, ResolveTexture(GameServices::Video(), texture));
    }
    textureSet_ = texture;
  }

  Effect& effect_;
  const CGPUMesh& quad_;
  const ViewAxisTurns turns_;
  EffectQuadDraws quads_;
  bool found_ = false;
  plat::gfx::EffectParam world_;
  plat::gfx::EffectParam turn_;
  plat::gfx::EffectParam picture_;
  plat::gfx::EffectParam ambient_;
  plat::gfx::EffectParam width_;
  plat::gfx::EffectParam height_;
  std::int32_t textureSet_ = -1;
  bool turnSet_ = false;
  float rotationSet_ = 0.0f;
};

} // namespace

CTestEffect::~CTestEffect() {
  // An effect that ends itself does so holding its own lock.
  lock_.Release();
}

void CTestEffect::Load(std::string_view scriptPath) {
  plat::SRand(static_cast<std::uint32_t>(plat::UnixTime()));
  const CEffectScript script(scriptPath);
  if (!script.CheckType("particle")) {
    return;
  }
  const float duration = static_cast<float>(script.Int(CEffectScript::kProperties, "Duration", 0)) / 1000.0f;
  const bool looped = script.Int(CEffectScript::kProperties, "Looped", 0) != 0;
  const bool syncLifetimes = script.Int(kSpawner, "SyncLifetimes", 0) != 0;
  const std::uint32_t typeCount = script.Unsigned(kSpawner, "ParticleTypes", 0);
  const std::uint32_t minParticles = script.Unsigned(kSpawner, "MinParticles", 0);
  const std::uint32_t maxParticles = script.Unsigned(kSpawner, "MaxParticles", 0);
  const bool gunBound = script.Int(kSpawner, "GunBound", 0) != 0;
  const float spawnInterval = static_cast<float>(script.Int(kSpawner, "SpawnRate", 0)) / 1000.0f;

  if (!EffectCountFits(typeCount, sizeof(ParticleType))) {
    ShowEffectCountError("ParticleTypes");
    return;
  }
  if (!EffectCountFits(maxParticles, sizeof(Particle))) {
    ShowEffectCountError("MaxParticles");
    return;
  }
  PoolVector<ParticleType> types;
  PoolVector<Particle> particles;
  try {
    types.reserve(typeCount);
    particles.resize(maxParticles);
  } catch (const CPoolBadAlloc&) {
    ShowEffectCountError(typeCount > maxParticles ? "ParticleTypes" : "MaxParticles");
    return;
  }
  for (std::uint32_t number = 0; number < typeCount; ++number) {
    types.push_back(ReadType(script, number));
  }

  duration_ = duration;
  looped_ = looped;
  syncLifetimes_ = syncLifetimes;
  typeCount_ = typeCount;
  minParticles_ = minParticles;
  maxParticles_ = maxParticles;
  gunBound_ = gunBound;
  spawnInterval_ = spawnInterval;

  const CLockGuard hold(lock_);
  types_ = std::move(types);
  particles_ = std::move(particles);
  liveCount_ = minParticles_;
  if (types_.empty()) {
    return; // nothing to spawn
  }
  if (syncLifetimes_) {
    sharedLifetime_ = RandomSharedLifetime();
    sharedLifetimeTimer_ = 0.0f;
  }
  const CMatrix frame = OwnWorld();
  loadFrame_ = frame;
  for (std::uint32_t slot = 0; slot < minParticles_ && slot < maxParticles_; ++slot) {
    Spawn(particles_[slot], frame);
  }
}

void CTestEffect::CopyTo(IEffect& target) const {
  auto* const to = dynamic_cast<CTestEffect*>(&target);
  if (to == nullptr || to == this) {
    return;
  }
  to->looped_ = looped_;
  to->syncLifetimes_ = syncLifetimes_;
  to->duration_ = duration_;
  to->spawnInterval_ = spawnInterval_;
  to->maxParticles_ = maxParticles_;
  to->minParticles_ = minParticles_;
  to->typeCount_ = typeCount_;
  to->gunBound_ = gunBound_;
  to->elapsed_ = 0.0f;
  to->spawnTimer_ = 0.0f;
  to->sharedLifetime_ = 0.0f;
  to->sharedLifetimeTimer_ = 0.0f;
  to->types_ = types_;
  to->particles_ = particles_;
  // The particles Load spawned stood about the template; in the copy they stand about
  // the copy, as its own spawns would, or a poof made of them alone would show at the
  // template's place instead of where it was made.
  const CMatrix frame = to->OwnWorld();
  to->loadFrame_ = frame;
  for (Particle& particle : to->particles_) {
    if (!particle.alive) {
      continue;
    }
    const CMatrix loaded = particle.world;
    particle.world = frame;
    for (int axis = 0; axis < 3; ++axis) {
      particle.world.m[3][axis] += loaded.m[3][axis] - loadFrame_.m[3][axis];
    }
  }
  to->liveCount_ = static_cast<std::uint32_t>(
      std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

std::uint32_t CTestEffect::PickType() {
  const auto count = static_cast<std::uint32_t>(types_.size());
  if (count == 0) {
    return 0;
  }
  std::uint32_t chosen = count;
  for (std::uint32_t i = 0; i < count && chosen == count; ++i) {
    if (types_[i].spawned < types_[i].minCount) {
      chosen = i;
    }
  }
  for (std::uint32_t i = 0; i < count && chosen == count; ++i) {
    if (types_[i].spawned < types_[i].maxCount) {
      chosen = i;
    }
  }
  if (chosen == count) {
    chosen = static_cast<std::uint32_t>(plat::Rand()) % count;
  }
  types_[chosen].spawned += 1.0f;
  return chosen;
}

float CTestEffect::PickLifetime(std::uint32_t type) {
  if (syncLifetimes_ || type >= types_.size()) {
    return sharedLifetime_;
  }
  return RandomBetween(types_[type].minLife, types_[type].maxLife);
}

float CTestEffect::RandomSharedLifetime() const {
  return RandomBetween(types_.front().minLife, types_.front().maxLife);
}

CMatrix CTestEffect::SpawnFrame() {
  if (gunBound_) {
    if (const IGameWorld* const world = GameServices::Installed().world) {
      if (const std::optional<HeroMatrices> hero = world->CurrentHero(); hero && hero->gun) {
        return *hero->gun;
      }
    }
  }
  return OwnWorld();
}

void CTestEffect::Spawn(Particle& particle, const CMatrix& frame) {
  particle.world = frame;
  particle.alive = true;
  particle.type = PickType();
  const ParticleType& type = types_[particle.type];
  particle.rotation = type.startRotation;
  particle.color = type.startColor;
  particle.texture = type.texture;
  for (int axis = 0; axis < 3; ++axis) {
    particle.world.m[3][axis] += RandomBetween(type.offsetMin[axis], type.offsetMax[axis]);
  }
  particle.age = 0.0f;
  particle.lifetime = PickLifetime(particle.type);
  for (int axis = 0; axis < 3; ++axis) {
    particle.velocity[axis] = RandomBetween(type.velocityMin[axis], type.velocityMax[axis]);
  }
  for (int axis = 0; axis < 3; ++axis) {
    particle.acceleration[axis] = RandomBetween(type.accelerationMin[axis], type.accelerationMax[axis]);
  }
  particle.width = type.size;
  particle.height = type.size;
  particle.keepsRotationSign = true;
  if (type.randomRotation) {
    particle.keepsRotationSign = plat::Rand() % 2 != 0;
  }
}

// Inline: it runs for every living particle at every update.
inline void CTestEffect::Age(Particle& particle, float frameTime) {
  const ParticleType& type = types_[particle.type];
  // A particle of no lifetime met in an update of no time is at its end.
  const float t = particle.lifetime > 0.0f ? particle.age / particle.lifetime : 1.0f;
  particle.color = Lerp(type.startColor, type.endColor, t);
  particle.rotation = Lerp(type.startRotation, type.endRotation, t);
  const float size = t < 0.5f ? type.size + (type.midSize - type.size) * 2.0f * t
                              : type.midSize + (type.endSize - type.midSize) * 2.0f * (t - 0.5f);
  particle.width = size;
  particle.height = size;
  for (int axis = 0; axis < 3; ++axis) {
    particle.velocity[axis] += particle.acceleration[axis] * frameTime;
    particle.world.m[3][axis] += particle.velocity[axis] * frameTime;
  }
  if (!particle.keepsRotationSign) {
    particle.rotation = -particle.rotation;
  }
}

void CTestEffect::Update(float frameTime) {
  elapsed_ += frameTime;
  if (duration_ <= elapsed_) {
    if (!looped_) {
      lock_.Wait(plat::kWaitInfinite);
      if (!EndEffect()) {
        lock_.Release();
      }
      return;
    }
    elapsed_ = 0.0f;
  }

  bool due = false;
  if (liveCount_ < maxParticles_) {
    spawnTimer_ += frameTime;
    if (spawnInterval_ <= spawnTimer_) {
      spawnTimer_ = 0.0f;
      due = true;
    } else {
      due = liveCount_ < minParticles_;
    }
  }
  sharedLifetimeTimer_ += frameTime;
  if (sharedLifetime_ < sharedLifetimeTimer_ && !types_.empty()) {
    sharedLifetime_ = RandomSharedLifetime();
    sharedLifetimeTimer_ = 0.0f;
  }
  if (types_.empty()) {
    due = false; // no kind of particle to spawn
  }

  const CLockGuard hold(lock_);
  for (Particle& particle : particles_) {
    if (particle.alive) {
      particle.age += frameTime;
      if (!(particle.lifetime < particle.age)) {
        Age(particle, frameTime);
        continue;
      }
      // It dies, and its slot is at once a free one.
      particle.alive = false;
      liveCount_ -= liveCount_ > 0 ? 1 : 0;
      types_[particle.type].spawned -= 1.0f;
    }
    if (due) {
      // One spawn per update, unless lifetimes are shared: then every free slot refills.
      due = syncLifetimes_;
      Spawn(particle, SpawnFrame());
      ++liveCount_;
    }
  }
}

void CTestEffect::Render() {
  const CLockGuard hold(lock_);
  const CRenderInstance* const instance = GetRenderInstance();
  if (instance == nullptr) {
    return;
  }
  const EffectMeshDraw draw = ResolveQuadDraw(*instance);
  if (!draw) {
    return;
  }
  plat::gfx::GfxEffect& effect = *draw.effect;
  // The class is final: its exact type is asked once for the whole run of draws.
  if (typeid(effect) == typeid(plat::gfx::HeadlessEffect)) {
    DrawParticles(static_cast<plat::gfx::HeadlessEffect&>(effect), *draw.mesh, *instance);
  } else {
    DrawParticles(effect, *draw.mesh, *instance);
  }
}

template <class Effect>
void CTestEffect::DrawParticles(Effect& effect, const CGPUMesh& quad, const CRenderInstance& instance) {
  const Particle* particle = particles_.data();
  const Particle* const end = particle + particles_.size();
  particle = std::find_if(particle, end, [](const Particle& p) { return p.alive; });
  if (particle == end) {
    return; // an effect that draws nothing sets nothing
  }
  // The technique and the quad's bindings are set for the first particle drawn and
  // hold for the rest: between two particles only this effect's passes run, and they
  // choose no technique and bind nothing on the device.
  if (plat::gfx::Failed(effect.SetTechnique("Basic"))) {
    return; // the effect has no such technique: no particle draws
  }
  ParticleSprites<Effect> sprites(effect, quad, view_);
  // What every particle shares is set in the first pass that runs and stays set: nothing
  // else uses the effect until the last particle is drawn. Until then each particle's
  // passes look for it; after, they set only the particle's own values.
  for (; particle != end && !sprites.SharedSet(); ++particle) {
    if (particle->alive) {
      DrawPasses(effect, [&] {
        if (!sprites.SharedSet()) {
          SetBillboardCamera(effect, view_, projection_);
          effect.SetMatrix("xInvView", view_.Transposed());
          SetEffectGamma(effect);
          SetEffectColor(effect, "gDiffuseMtrl", instance.diffuse);
          SetEffectSaturation(effect);
          sprites.FindOwnValues();
        }
        sprites.Draw(*particle);
      });
    }
  }
  for (; particle != end; ++particle) {
    if (particle->alive) {
      DrawPasses(effect, [&] { sprites.Draw(*particle); });
    }
  }
}
