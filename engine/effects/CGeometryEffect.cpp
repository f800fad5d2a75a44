/*
 * Plays a timed set of textured quads and meshes described by a script. Load turns each script
 * section into a node holding start and end values, Update moves the effect's clock and has
 * Advance blend every node to that moment, and Render draws the nodes Advance left active. Nodes
 * start out inactive, so nothing shows until an Update follows a Load. Drawing only reads what
 * Advance stored, combined with the world matrix of the effect's render instance, which all nodes
 * share.
 */
#include "engine/effects/CGeometryEffect.h"

#include "engine/base/GameServices.h"
#include "engine/base/IGameWorld.h"
#include "engine/effects/CEffectScript.h"
#include "engine/effects/EffectDrawing.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/EffectDraw.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/GfxMath.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kGeometry = "GEOMETRY";
constexpr const char* kBillboardShader = "../resources/shaders/Particle.fx";
constexpr const char* kMeshShader = "../resources/shaders/StaticObjectSimple.fx";

// The factor is not clamped here; Advance only passes values from 0 to 1, because it leaves early
// when the clock is outside the node's span.
float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

float Read(const CEffectScript& script, const char* section, const std::string& key,
           std::int32_t defaultValue) {
  return static_cast<float>(script.Int(section, key, defaultValue));
}

CMatrix Translation(const float (&offset)[3]) {
  CMatrix out;
  plat::gfx::MatrixTranslation(&out, offset[0], offset[1], offset[2]);
  return out;
}

CMatrix TurnY(float angle) {
  CMatrix out;
  plat::gfx::MatrixRotationY(&out, angle);
  return out;
}

} // namespace

// Builds one node from its own section, numbered from NODE0. It reads duration_ for nodes without
// an end time, so Load has to set that member before the first call.
GeometryNode CGeometryEffect::ReadNode(const CEffectScript& script, std::uint32_t number) {
  static constexpr const char* kAxes[3] = {"X", "Y", "Z"};
  char section[32];
  std::snprintf(section, sizeof section, "NODE%u", number);
  CVideoManager& video = GameServices::Video();
  GeometryNode node;
  node.billboard = script.Int(section, "Billboard", 0) != 0;
  if (node.billboard) {
    node.texture = video.LoadTexture(script.String(section, "Texture"));
    // Quad sizes are used as whole units, whereas the mesh scales below are in tenths.
    node.startScale[0] = Read(script, section, "StartWidth", 1);
    node.startScale[1] = Read(script, section, "StartHeight", 1);
    node.endScale[0] = Read(script, section, "EndWidth", 1);
    node.endScale[1] = Read(script, section, "EndHeight", 1);
    node.shader = video.LoadShader(kBillboardShader);
  } else {
    for (int axis = 0; axis < 3; ++axis) {
      // Scales are written in tenths because the script holds whole numbers: 25 gives 2.5, and the
      // default of 10 leaves the mesh at its own size.
      node.startScale[axis] = Read(script, section, std::string("StartScale") + kAxes[axis], 10) / 10.0f;
    }
    for (int axis = 0; axis < 3; ++axis) {
      node.endScale[axis] = Read(script, section, std::string("EndScale") + kAxes[axis], 10) / 10.0f;
    }
    node.texture = video.LoadTexture(script.String(section, "Texture"));
    // The carrier takes the mesh's binding; the effect's own instance keeps its quad.
    node.mesh = video.LoadMesh(meshCarrier_, script.String(section, "Mesh"), false);
    node.shader = video.LoadShader(kMeshShader);
    // The instance belongs to the whole effect, so a single mesh node is enough to set these flags
    // for all of its nodes.
    if (CRenderInstance* const instance = GetRenderInstance()) {
      instance->translucent = true;
      instance->customRender = true;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    node.startOffset[axis] = Read(script, section, std::string("StartOffset") + kAxes[axis], 0) / 10.0f;
  }
  for (int axis = 0; axis < 3; ++axis) {
    node.endOffset[axis] = Read(script, section, std::string("EndOffset") + kAxes[axis], 0) / 10.0f;
  }
  // The flags flip whatever sign the offset already has, so this must run after both offsets are
  // read.
  for (int axis = 0; axis < 3; ++axis) {
    if (script.Int(section, std::string("NegateStart") + kAxes[axis], 0) != 0) {
      node.startOffset[axis] *= -1.0f;
    }
    if (script.Int(section, std::string("NegateEnd") + kAxes[axis], 0) != 0) {
      node.endOffset[axis] *= -1.0f;
    }
  }
  node.startColor = {
      Read(script, section, "StartR", 255) / 255.0f, Read(script, section, "StartG", 255) / 255.0f,
      Read(script, section, "StartB", 255) / 255.0f, Read(script, section, "StartA", 255) / 255.0f};
  node.endColor = {Read(script, section, "EndR", 255) / 255.0f, Read(script, section, "EndG", 255) / 255.0f,
                   Read(script, section, "EndB", 255) / 255.0f, Read(script, section, "EndA", 255) / 255.0f};
  node.startRoll = Read(script, section, "StartRotZ", 0) * kDegreesToRadians;
  node.endRoll = Read(script, section, "EndRotZ", 0) * kDegreesToRadians;
  node.startRotation = Read(script, section, "StartRot", 0) * kDegreesToRadians;
  node.endRotation = Read(script, section, "EndRot", 0) * kDegreesToRadians;
  const std::int32_t bob = script.Int(section, "YSinAmt", 0);
  node.bobAmount = static_cast<float>(bob) / 10.0f;
  node.bob = bob != 0;
  node.bobSign = script.Int(section, "YSinDir", 0) != 0 ? -1.0f : 1.0f;
  node.rotationSign = script.Int(section, "RotDir", 0) != 0 ? -1.0f : 1.0f;
  node.startTime = Read(script, section, "StartTime", 0) / 1000.0f;
  const std::int32_t endTime = script.Int(section, "EndTime", 0);
  // An EndTime of 0, or none, means the node lasts as long as the effect; other values are
  // milliseconds, so 1500 becomes 1.5 seconds.
  node.endTime = endTime == 0 ? duration_ : static_cast<float>(endTime) / 1000.0f;
  const std::int32_t fadeStart = script.Int(section, "AlphaAt", 0);
  node.fadeStart = static_cast<float>(fadeStart) / 1000.0f;
  // Zero stands for no fade, so a fade cannot be asked for at the very start of the effect.
  node.fade = fadeStart != 0;
  // This is negative when the end lies before the start; no clock value then satisfies both bounds
  // in Advance, and the node stays hidden.
  node.length = node.endTime - node.startTime;
  node.active = false;
  return node;
}

void CGeometryEffect::Load(std::string_view scriptPath) {
  const CEffectScript script(scriptPath);
  if (!script.CheckType("geometry")) {
    return;
  }
  const bool looped = script.Int(CEffectScript::kProperties, "Looped", 1) != 0;
  const bool followsHero = script.Int(CEffectScript::kProperties, "RurBound", 0) != 0;
  const float duration = static_cast<float>(script.Int(CEffectScript::kProperties, "Duration", 0)) / 1000.0f;
  const std::uint32_t nodeCount = script.Unsigned(kGeometry, "NumNodes", 0);
  if (!EffectCountFits(nodeCount, sizeof(GeometryNode))) {
    ShowEffectCountError("NumNodes");
    return;
  }
  PoolVector<GeometryNode> nodes;
  try {
    nodes.reserve(nodeCount);
  } catch (const CPoolBadAlloc&) {
    ShowEffectCountError("NumNodes");
    return;
  }
  // Members change only from here on, after every refusal has been passed. The duration must be in
  // place before the loop, since ReadNode falls back on it.
  looped_ = looped;
  followsHero_ = followsHero;
  duration_ = duration;
  for (std::uint32_t number = 0; number < nodeCount; ++number) {
    nodes.push_back(ReadNode(script, number));
  }
  nodes_ = std::move(nodes);
}

// Hands over the loaded nodes without reading the script again and restarts the target's clock. A
// target of another kind, or the effect itself, is left untouched.
void CGeometryEffect::CopyTo(IEffect& target) const {
  auto* const to = dynamic_cast<CGeometryEffect*>(&target);
  if (to == nullptr || to == this) {
    return;
  }
  to->nodes_ = nodes_;
  to->elapsed_ = 0.0f;
  to->duration_ = duration_;
  to->looped_ = looped_;
  to->followsHero_ = followsHero_;
  to->view_ = view_;
  to->projection_ = projection_;
}

void CGeometryEffect::Advance(GeometryNode& node, float elapsed) {
  // Both ends count as inside, so two nodes that meet at the same instant are both active there.
  node.active = node.startTime <= elapsed && elapsed <= node.endTime;
  if (!node.active) {
    return;
  }
  // A node of no length is at its end the one instant it shows.
  const float u = node.length > 0.0f ? (elapsed - node.startTime) / node.length : 1.0f;
  // Without a fade, alpha blends from start to end like the other channels. With one, it holds the
  // start alpha until the window opens, then falls from 1 to 0 without using the end alpha. For a
  // fade from 1.5 to an end of 2.0, a clock of 1.75 gives 1 - 0.25 / 0.5 = 0.5.
  if (!node.fade) {
    node.color.a = Lerp(node.startColor.a, node.endColor.a, u);
  } else if (elapsed < node.fadeStart) {
    node.color.a = node.startColor.a;
  } else {
    const float window = node.endTime - node.fadeStart;
    node.color.a = window > 0.0f ? 1.0f - (elapsed - node.fadeStart) / window : 0.0f;
  }
  node.color.r = Lerp(node.startColor.r, node.endColor.r, u);
  node.color.g = Lerp(node.startColor.g, node.endColor.g, u);
  node.color.b = Lerp(node.startColor.b, node.endColor.b, u);
  node.rotation = Lerp(node.startRotation, node.endRotation, u);
  node.roll = Lerp(node.startRoll, node.endRoll, u);
  for (int axis = 0; axis < 3; ++axis) {
    node.offset[axis] = Lerp(node.startOffset[axis], node.endOffset[axis], u);
  }
  const CMatrix turn = TurnY(node.rotationSign * node.rotation);
  if (node.billboard) {
    node.scale[0] = Lerp(node.startScale[0], node.endScale[0], u);
    node.scale[1] = Lerp(node.startScale[1], node.endScale[1], u);
    // The offset is applied before the turn, so the node circles the effect's Y axis instead of
    // spinning in place: an offset of 2 along X lies at -2 after half a turn.
    node.matrix = Translation(node.offset).Times(turn);
    if (node.bob) {
      // The bob is added to the height in the translation row after the turn. It runs on the
      // effect's clock, not the node's, so nodes with the same sign rise and fall together, one
      // cycle taking about 0.63 seconds.
      node.matrix.m[3][1] += static_cast<float>(static_cast<double>(node.bobAmount) *
                                                std::sin(static_cast<double>(elapsed) * 10.0) *
                                                static_cast<double>(node.bobSign));
    }
  } else {
    for (int axis = 0; axis < 3; ++axis) {
      node.scale[axis] = Lerp(node.startScale[axis], node.endScale[axis], u);
    }
    CMatrix scaling;
    plat::gfx::MatrixScaling(&scaling, node.scale[0], node.scale[1], node.scale[2]);
    // Scaling comes first so that it resizes the mesh without stretching its offset.
    node.matrix = scaling.Times(Translation(node.offset)).Times(turn);
  }
}

void CGeometryEffect::Update(float frameTime) {
  if (followsHero_) {
    // Without a hero the effect stays where its own matrix puts it.
    const IGameWorld* const world = GameServices::Installed().world;
    CRenderInstance* const instance = GetRenderInstance();
    if (world != nullptr && instance != nullptr) {
      if (const std::optional<HeroMatrices> hero = world->CurrentHero()) {
        instance->world = hero->world;
      }
    }
  }
  elapsed_ += frameTime;
  // Reaching the duration exactly already ends or restarts the effect. A loop restarts at 0 and
  // drops any time left over, so a clock of 2.03 on a 2-second effect does not carry the 0.03 on.
  if (duration_ <= elapsed_) {
    if (!looped_) {
      EndEffect();
      return;
    }
    elapsed_ = 0.0f;
  }
  for (GeometryNode& node : nodes_) {
    Advance(node, elapsed_);
  }
}

void CGeometryEffect::Render() {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i].active) {
      continue;
    }
    if (nodes_[i].billboard) {
      RenderBillboardNode(i);
    } else {
      RenderMeshNode(i);
    }
  }
}

void CGeometryEffect::RenderBillboardNode(std::size_t index) {
  const CRenderInstance* const instance = GetRenderInstance();
  // The method is public and takes a plain index, so it checks the range itself instead of relying
  // on Render's loop.
  if (index >= nodes_.size() || instance == nullptr || !instance->visible) {
    return;
  }
  const GeometryNode& node = nodes_[index];
  // The effect placed at no number (or bound to a hero who stands at none) leaves its
  // nodes out rather than handing them to the device.
  const CMatrix world = node.matrix.Times(instance->world);
  if (!world.IsFinite()) {
    return;
  }
  // Billboards use the quad of the effect's own instance, with the node's shader.
  const EffectMeshDraw draw = ResolveMeshDraw(instance->meshIndex, node.shader);
  if (!draw) {
    return;
  }
  plat::gfx::GfxEffect& effect = *draw.effect;
  DrawWithEffect(effect, "Basic", [&] {
    SetBillboardPlacement(effect, view_, projection_, world);
    SetEffectGamma(effect);
    SetEffectTexture(effect, node.texture);
    SetEffectColor(effect, "gDiffuseMtrl", instance->diffuse);
    SetEffectColor(effect, "gAmbientMtrl", node.color);
    effect.SetFloat("gWidth", node.scale[0]);
    effect.SetFloat("gHeight", node.scale[1]);
    effect.SetMatrix("xRot", ViewAxisRotation(view_, node.roll));
    SetEffectSaturation(effect);
    // The values are set inside a running pass, so they have to be committed before the draw to
    // take effect in it.
    effect.CommitChanges();
    DrawEffectQuad(*draw.mesh);
  });
}

void CGeometryEffect::RenderMeshNode(std::size_t index) {
  const CRenderInstance* const instance = GetRenderInstance();
  if (index >= nodes_.size() || instance == nullptr || !instance->visible) {
    return;
  }
  const GeometryNode& node = nodes_[index];
  const CMatrix wvp = node.matrix.Times(instance->world).Times(view_).Times(projection_);
  // The check covers the full product, so a view or projection that is not finite also skips the
  // node.
  if (!wvp.IsFinite()) {
    return;
  }
  // The mesh comes from the node here; the instance supplies only the placement and visibility.
  const EffectMeshDraw draw = ResolveMeshDraw(node.mesh, node.shader);
  if (!draw) {
    return;
  }
  plat::gfx::GfxEffect& effect = *draw.effect;
  DrawWithEffect(effect, "Basic", [&] {
    effect.SetMatrix("gWVP", wvp);
    SetEffectGamma(effect);
    SetEffectTexture(effect, node.texture);
    SetEffectColor(effect, "gAmbientMtrl", node.color);
    effect.CommitChanges();
    DrawEffectMesh(*draw.mesh);
  });
}
