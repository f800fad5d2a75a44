/*
 * Builds a sample set of effect assets in code: scripts, the pictures they name and one mesh.
 * Pictures come from small coverage functions that Draw samples once per pixel, while the bubbles
 * and the stripes fill their own pixels. Scripts grow from a base such as Spawner or Decal, to
 * which helpers add numbered sections. WriteSampleEffectTree makes the folders first and then
 * writes scripts, pictures and mesh, stopping at the first failure. Scripts and pictures are tied
 * together by file name alone, so a renamed picture has to change in both places.
 */
#include "tools/effects/SampleEffectTree.h"

#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/OutputFile.h"
#include "tools/formats/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <system_error>
#include <utility>

namespace tools {
namespace {

// These paths are text inside the scripts. The files themselves are placed by
// WriteSampleEffectTree, which spells its folders separately, so a move has to be made in both.
constexpr const char* kEffectTextures = "../resources/textures/effects/";
constexpr const char* kBubbleTextures = "../resources/textures/bubbles/";
constexpr const char* kCanMesh = "../resources/meshes/effects/can.meb";
// Also sets the width of the soft edge in Inside, which is worked out in pixels of this size.
constexpr std::uint32_t kSide = 64;

// The thoughts of the bubble, in the order of its table.
constexpr const char* kThoughts[14] = {"Bus",    "Bingo", "Cake",  "Cat",   "Tea", "Pills", "Knitting",
                                       "Garden", "Fish",  "Cards", "Radio", "Nap", "Soup",  "Glasses"};

struct Rgb {
  std::uint8_t r, g, b;
};

// A picture drawn by a coverage function of the position in -1..1 (y down), 0..1.
RgbaImage Draw(Rgb color, const std::function<float(float, float)>& coverage) {
  RgbaImage image(kSide, kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      // Samples the pixel's centre, which keeps the picture symmetric: x 0 gives -0.984 and x 63
      // gives 0.984.
      const float u = (static_cast<float>(x) + 0.5f) / kSide * 2.0f - 1.0f;
      const float v = (static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f;
      // Coverage may leave 0..1 (SoftDot reaches 1.5 at its centre), and without the clamp the
      // alpha would not fit its byte.
      const float a = std::clamp(coverage(u, v), 0.0f, 1.0f);
      // The colour is stored even where alpha is 0, so the shape lives in the alpha channel alone.
      image.Set(x, y, color.r, color.g, color.b, static_cast<std::uint8_t>(std::lround(a * 255.0f)));
    }
  }
  return image;
}

float Radius(float u, float v) {
  return std::sqrt(u * u + v * v);
}

// 1 inside, 0 outside, over a soft edge one pixel or so wide.
float Inside(float distanceOutside) {
  // The picture is 2 units wide, so multiplying by 32 turns units into pixels. On the edge the
  // result is 0.5; half a pixel further in (-1/64) it reaches 1, and half a pixel out it reaches
  // 0.
  return std::clamp(0.5f - distanceOutside * kSide * 0.5f, 0.0f, 1.0f);
}

RgbaImage SoftDot(Rgb color) {
  return Draw(color, [](float u, float v) {
    const float r = Radius(u, v);
    // Falls off with the square: full up to a radius of about 0.18, then 0.375 at 0.5. The cut at
    // 1 is needed because the square would rise again beyond it, to about 0.23 in the corners.
    return r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r) * 1.5f;
  });
}

RgbaImage Ring(Rgb color, float inner, float outer) {
  return Draw(color, [=](float u, float v) {
    const float r = Radius(u, v);
    // The smaller of two coverages is their overlap: outside the inner circle and inside the outer
    // one, both edges soft.
    return std::min(Inside(inner - r), Inside(r - outer));
  });
}

RgbaImage Splat(Rgb color) {
  return Draw(color, [](float u, float v) {
    const float angle = std::atan2(v, u);
    // Five broad lobes with thirteen small ripples on top. The radius stays between 0.49 and 0.91,
    // so the blot does not touch the picture's border.
    const float edge = 0.7f + 0.15f * std::sin(5.0f * angle) + 0.06f * std::sin(13.0f * angle);
    return Inside(Radius(u, v) - edge);
  });
}

RgbaImage Star(Rgb color) {
  return Draw(color, [](float u, float v) {
    // v points down, so straight up is -pi/2; the added quarter turn makes that angle 0, where the
    // cosine peaks, and one point of the star faces up.
    const float angle = std::atan2(v, u) + std::numbers::pi_v<float> / 2.0f;
    // The absolute cosine of 2.5 times the angle repeats each 72 degrees, which gives five points.
    // Their tips reach 0.95, the notches fall to 0.4, and the cube makes the points slender.
    const float edge = 0.4f + 0.55f * std::pow(std::abs(std::cos(2.5f * angle)), 3.0f);
    return Inside(Radius(u, v) - edge);
  });
}

RgbaImage Note(Rgb color) {
  return Draw(color, [](float u, float v) {
    // Dividing by the half-axes turns the oval head, centred at (-0.3, 0.55), into a unit circle.
    const float du = (u + 0.3f) / 0.32f;
    const float dv = (v - 0.55f) / 0.24f;
    // The distance is in units of the oval here; 0.25, close to its shorter half-axis, brings it
    // back near picture units so that the edge stays about a pixel soft.
    const float head = Inside((std::sqrt(du * du + dv * dv) - 1.0f) * 0.25f);
    const float stem = u > -0.02f && u < 0.08f && v > -0.8f && v < 0.55f ? 1.0f : 0.0f;
    // A triangle hanging from the top of the stem: 0.25 deep at u 0 and narrowing to nothing at u
    // 0.5.
    const float flag = u > 0.0f && u < 0.5f && v > -0.8f && v < -0.8f + 0.5f * (0.5f - u) ? 1.0f : 0.0f;
    return std::max({head, stem, flag});
  });
}

RgbaImage Square(Rgb color) {
  // The larger of the two distances has square contours. The edge is hard, as it does not go
  // through Inside.
  return Draw(color,
              [](float u, float v) { return std::max(std::abs(u), std::abs(v)) < 0.8f ? 1.0f : 0.0f; });
}

RgbaImage Coin(Rgb color) {
  return Draw(color, [](float u, float v) {
    const float r = Radius(u, v);
    // The rim line between 0.6 and 0.7 is made by lowering alpha to 0.6, since Draw gives a
    // picture a single colour.
    return Inside(r - 0.85f) * (r > 0.6f && r < 0.7f ? 0.6f : 1.0f);
  });
}

// Does not use Draw because it needs two colours and full alpha: eight bands of eight rows,
// starting with green.
RgbaImage Stripes() {
  RgbaImage image(kSide, kSide);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const bool band = (y / 8) % 2 == 0;
      image.Set(x, y, band ? 40 : 230, band ? 200 : 230, band ? 60 : 40, 255);
    }
  }
  return image;
}

// A thought: a white cloud with the thought's colour in it and, below it, one to three
// small circles leading down to the thinker (the frame); a fading frame is see-through.
RgbaImage Bubble(Rgb thought, std::uint32_t frame, bool fading) {
  RgbaImage image(kSide, kSide);
  const float fade = fading ? 0.5f : 1.0f;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kSide * 2.0f - 1.0f;
      const float v = (static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f;
      // Scales the cloud to a unit circle: it is centred at v -0.2 and reaches from -0.85 to 0.45,
      // which leaves room below for the small circles.
      const float r = Radius(u / 0.85f, (v + 0.2f) / 0.65f);
      float cover = Inside(r - 1.0f);
      // Covers all that lies beyond 0.9, not just the cloud's rim, so the small circles under the
      // cloud take the dark colour too.
      const bool outline = r > 0.9f;
      const bool icon = Radius(u, v + 0.2f) < 0.35f;
      // Each circle sits further left and lower than the last and is smaller, with radii 0.1,
      // 0.075 and 0.05.
      for (std::uint32_t dot = 0; dot < frame; ++dot) {
        const float cu = -0.35f - 0.2f * static_cast<float>(dot);
        const float cv = 0.6f + 0.15f * static_cast<float>(dot);
        // The larger coverage joins the circle to what is already there; adding them could pass 1
        // and overflow the alpha byte below.
        cover = std::max(cover, Inside(Radius(u - cu, v - cv) - (0.1f - 0.025f * static_cast<float>(dot))));
      }
      const Rgb c = outline ? Rgb{40, 40, 40} : icon ? thought : Rgb{255, 255, 255};
      image.Set(x, y, c.r, c.g, c.b, static_cast<std::uint8_t>(std::lround(cover * fade * 255.0f)));
    }
  }
  return image;
}

// A unit cube about the origin, four vertices and two triangles a face.
StaticMeb Cube() {
  StaticMeb mesh;
  mesh.name = "can";
  static constexpr float kNormals[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                           {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  for (const auto& n : kNormals) {
    // Two directions across the face.
    const float a[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
    // The cross product n x a, which makes a x b equal n. The corners therefore run
    // counter-clockwise seen from outside on all six faces; swapping the operands would turn the
    // faces inside out.
    const float b[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
    // Taken before the corners are added, so this face's indices start at its own first vertex: 0,
    // 4, 8 and so on.
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : kCorners) {
      StaticMeb::Vertex vertex;
      for (int i = 0; i < 3; ++i) {
        // Half the normal plus or minus half of each direction: for the +X face the corner (-1,
        // -1) lands at (0.5, -0.5, -0.5).
        vertex.position[i] = 0.5f * (n[i] + c[0] * a[i] + c[1] * b[i]);
        vertex.normal[i] = n[i];
      }
      vertex.uv0[0] = (c[0] + 1.0f) * 0.5f;
      // Flipped against the corner's sign: corner -1 gets 1 and corner 1 gets 0.
      vertex.uv0[1] = (1.0f - c[1]) * 0.5f;
      mesh.vertices.push_back(vertex);
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2. Faces share no vertices,
    // because each needs its own normal, so the cube ends with 24 vertices and 36 indices.
    for (const std::uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) {
      mesh.indices.push_back(base + i);
    }
  }
  return mesh;
}

// Does not check that the picture exists; `name` has to match an entry of EffectPictures.
std::string Picture(const char* name) {
  return std::string(kEffectTextures) + name;
}

// One particle type of the common shape: texture, sizes, colour from start to end, an
// upward spray and lifetimes.
void ParticleKind(EffectScript& s, int number, const char* texture, int size, int endSize) {
  // Types count from 0, so a script made with Spawner(..., types, ...) fills PARTICLE0 up to types
  // - 1.
  const std::string section = "PARTICLE" + std::to_string(number);
  s.Set(section, "Texture", Picture(texture));
  s.Set(section, "Size", size);
  s.Set(section, "EndSize", endSize);
}

void Range(EffectScript& s, int number, const char* what, int minX, int minY, int minZ, int maxX, int maxY,
           int maxZ) {
  const std::string section = "PARTICLE" + std::to_string(number);
  // The prefix makes six keys, so "Velocity" gives VelocityMinX through VelocityMaxZ. The
  // arguments are the whole lower corner, then the whole upper one, not pairs per axis.
  const std::string key(what);
  s.Set(section, key + "MinX", minX);
  s.Set(section, key + "MinY", minY);
  s.Set(section, key + "MinZ", minZ);
  s.Set(section, key + "MaxX", maxX);
  s.Set(section, key + "MaxY", maxY);
  s.Set(section, key + "MaxZ", maxZ);
}

// Alpha is passed beside each colour because Rgb has none; an end alpha of 0 fades the particle
// out.
void Colors(EffectScript& s, int number, Rgb start, int startA, Rgb end, int endA) {
  const std::string section = "PARTICLE" + std::to_string(number);
  s.Set(section, "StartR", start.r);
  s.Set(section, "StartG", start.g);
  s.Set(section, "StartB", start.b);
  s.Set(section, "StartA", startA);
  s.Set(section, "EndR", end.r);
  s.Set(section, "EndG", end.g);
  s.Set(section, "EndB", end.b);
  s.Set(section, "EndA", endA);
}

void Lives(EffectScript& s, int number, int minLife, int maxLife) {
  const std::string section = "PARTICLE" + std::to_string(number);
  s.Set(section, "MinLife", minLife);
  s.Set(section, "MaxLife", maxLife);
}

// Writes just the spawner's own section; the caller still has to describe as many particle types
// as `types` announces.
EffectScript Spawner(int duration, bool looped, int types, int minParticles, int maxParticles,
                     int spawnRate) {
  EffectScript s("particle");
  s.Property("Duration", duration);
  s.Property("Looped", looped ? 1 : 0);
  s.Set("PARTICLE SPAWNER", "ParticleTypes", types);
  s.Set("PARTICLE SPAWNER", "MinParticles", minParticles);
  s.Set("PARTICLE SPAWNER", "MaxParticles", maxParticles);
  s.Set("PARTICLE SPAWNER", "SpawnRate", spawnRate);
  return s;
}

// The common part of the ground pictures; callers add rotation, height or AlphaAt to the returned
// script.
EffectScript Decal(int duration, bool looped, const char* texture, int startScale, int endScale) {
  EffectScript s("decal");
  s.Property("Duration", duration);
  s.Property("Looped", looped ? 1 : 0);
  s.Set("DECAL", "Texture", Picture(texture));
  s.Set("DECAL", "StartScale", startScale);
  s.Set("DECAL", "EndScale", endScale);
  return s;
}

EffectScript Marker(const char* texture) {
  EffectScript s = Decal(2000, true, texture, 2, 2);
  s.Set("DECAL", "StartRot", 0);
  // A full turn ends in the position it began from, so the looped cycle repeats without a jump.
  s.Set("DECAL", "EndRot", 360);
  return s;
}

// A billboard node from `start` to `end` (milliseconds) of the cycle.
void BillboardNode(EffectScript& s, int number, const char* texture, int width, int endWidth, int start,
                   int end) {
  // One width serves as the height too, so the node stays square while it grows.
  const std::string section = "NODE" + std::to_string(number);
  s.Set(section, "Billboard", 1);
  s.Set(section, "Texture", Picture(texture));
  s.Set(section, "StartWidth", width);
  s.Set(section, "StartHeight", width);
  s.Set(section, "EndWidth", endWidth);
  s.Set(section, "EndHeight", endWidth);
  s.Set(section, "StartTime", start);
  s.Set(section, "EndTime", end);
}

void NodeOffsets(EffectScript& s, int number, int startX, int startY, int endX, int endY) {
  const std::string section = "NODE" + std::to_string(number);
  // X is stored as a size and a separate flag: -5 becomes StartOffsetX 5 with NegateStartX 1. Y is
  // written with whatever sign it has.
  s.Set(section, "StartOffsetX", std::abs(startX));
  s.Set(section, "StartOffsetY", startY);
  s.Set(section, "EndOffsetX", std::abs(endX));
  s.Set(section, "EndOffsetY", endY);
  if (startX < 0) {
    s.Set(section, "NegateStartX", 1);
  }
  if (endX < 0) {
    s.Set(section, "NegateEndX", 1);
  }
}

EffectScript TestParticle() {
  EffectScript s = Spawner(1000, true, 1, 4, 24, 40);
  ParticleKind(s, 0, "spark.png", 150, 40);
  Range(s, 0, "SpawnOffset", 0, 0, 0, 0, 0, 0);
  Range(s, 0, "Velocity", -8, 6, -8, 8, 20, 8);
  // Equal limits leave no spread, so each particle gets the same downward pull and the upward
  // spray bends into an arc.
  Range(s, 0, "Acceleration", 0, -40, 0, 0, -40, 0);
  Colors(s, 0, {255, 240, 140}, 255, {255, 120, 40}, 0);
  Lives(s, 0, 250, 600);
  return s;
}

EffectScript MusicNotes() {
  EffectScript s = Spawner(1000, true, 1, 1, 6, 500);
  ParticleKind(s, 0, "note.png", 600, 900);
  Range(s, 0, "SpawnOffset", -1, 2, -1, 1, 3, 1);
  Range(s, 0, "Velocity", -1, 2, -1, 1, 3, 1);
  Colors(s, 0, {60, 60, 200}, 255, {200, 60, 160}, 0);
  s.Set("PARTICLE0", "StartRot", -20);
  s.Set("PARTICLE0", "EndRot", 20);
  s.Set("PARTICLE0", "RandomRotation", 1);
  Lives(s, 0, 1500, 2500);
  return s;
}

EffectScript PuddingSplat() {
  EffectScript s = Decal(3000, false, "splat.png", 1, 3);
  s.Set("DECAL", "AlphaAt", 1000);
  return s;
}

EffectScript PuddingDrops() {
  // The same lower and upper count asks for exactly eight drops.
  EffectScript s = Spawner(800, false, 1, 8, 8, 1000);
  s.Set("PARTICLE SPAWNER", "SyncLifetimes", 1);
  ParticleKind(s, 0, "drop.png", 300, 150);
  Range(s, 0, "Velocity", -6, 8, -6, 6, 14, 6);
  Range(s, 0, "Acceleration", 0, -40, 0, 0, -40, 0);
  Colors(s, 0, {240, 225, 170}, 255, {240, 225, 170}, 160);
  Lives(s, 0, 600, 800);
  return s;
}

EffectScript PuddingSplatEnd() {
  // Starts at scale 3, where PuddingSplat ends, so the two must change together.
  EffectScript s = Decal(6000, false, "splat.png", 3, 3);
  s.Set("DECAL", "AlphaAt", 2000);
  return s;
}

EffectScript TapiocaRadius() {
  // The scale stays at 10 throughout: the ring turns but keeps its size.
  EffectScript s = Decal(4000, true, "range.png", 10, 10);
  s.Set("DECAL", "StartRot", 0);
  s.Set("DECAL", "EndRot", 360);
  return s;
}

EffectScript RurMarker() {
  EffectScript s = Marker("marker_rur.png");
  s.Set("DECAL", "SinHeight", 1);
  s.Set("DECAL", "SinSpeedTenths", 40);
  s.Set("DECAL", "StartHeight", 0);
  s.Set("DECAL", "EndHeight", 0);
  return s;
}

EffectScript ThoughtBubble() {
  EffectScript s("thoughtbubble");
  s.Property("Width", 4);
  s.Property("Height", 4);
  s.Set("THOUGHT BUBBLE", "AnimTime", 150);
  // The number of entries in kThoughts and kThoughtColors, and the bound of the loops here and in
  // WriteSampleEffectTree; a new thought changes them all.
  s.Set("THOUGHT BUBBLE", "NumBubbles", 14);
  for (int b = 0; b < 14; ++b) {
    const std::string n = std::to_string(b);
    s.Set("THOUGHT BUBBLE", "Loc" + n, kBubbleTextures);
    // The name is also the start of the picture's file name: "Bus" goes with Bus_01.png to
    // Bus_03.png.
    s.Set("THOUGHT BUBBLE", "ID" + n, kThoughts[b]);
    s.Set("THOUGHT BUBBLE", "Fmt" + n, "png");
  }
  return s;
}

EffectScript LaserDot() {
  EffectScript s("billboard");
  s.Property("Width", 1);
  s.Property("Height", 1);
  s.Set("BILLBOARD", "Texture", Picture("laserdot.png"));
  return s;
}

EffectScript EnergyDrink() {
  EffectScript s("geometry");
  s.Property("Duration", 1500);
  s.Property("Looped", 0);
  s.Property("RurBound", 1);
  s.Set("GEOMETRY", "NumNodes", 2);
  s.Set("NODE0", "Billboard", 0);
  // Start and end are equal on all three axes, so the unit cube is enlarged evenly and does not
  // change size.
  for (const char* key :
       {"StartScaleX", "StartScaleY", "StartScaleZ", "EndScaleX", "EndScaleY", "EndScaleZ"}) {
    s.Set("NODE0", key, 6);
  }
  s.Set("NODE0", "Texture", Picture("can.png"));
  s.Set("NODE0", "Mesh", kCanMesh);
  s.Set("NODE0", "StartOffsetY", 40);
  s.Set("NODE0", "EndOffsetY", 55);
  s.Set("NODE0", "StartRot", 0);
  s.Set("NODE0", "EndRot", 720);
  s.Set("NODE0", "AlphaAt", 1200);
  // The spark joins at 600 and lasts until the script's own end at 1500.
  BillboardNode(s, 1, "spark.png", 1, 3, 600, 1500);
  NodeOffsets(s, 1, 0, 60, 0, 70);
  s.Set("NODE1", "AlphaAt", 1100);
  return s;
}

EffectScript Whistle() {
  EffectScript s("geometry");
  s.Property("Duration", 1200);
  s.Property("Looped", 0);
  s.Property("RurBound", 1);
  s.Set("GEOMETRY", "NumNodes", 2);
  BillboardNode(s, 0, "note.png", 1, 2, 0, 1200);
  NodeOffsets(s, 0, 5, 50, 15, 70);
  s.Set("NODE0", "YSinAmt", 3);
  s.Set("NODE0", "StartRotZ", -15);
  s.Set("NODE0", "EndRotZ", 15);
  s.Set("NODE0", "AlphaAt", 900);
  BillboardNode(s, 1, "note.png", 1, 2, 300, 1200);
  // Mirrors the first note to the other side, from -5 to -15 against 5 to 15, and begins 300
  // milliseconds later.
  NodeOffsets(s, 1, -5, 50, -15, 75);
  s.Set("NODE1", "YSinAmt", 3);
  s.Set("NODE1", "YSinDir", 1);
  s.Set("NODE1", "AlphaAt", 1000);
  return s;
}

EffectScript GunSmoke() {
  EffectScript s = Spawner(600, false, 1, 3, 10, 30);
  s.Set("PARTICLE SPAWNER", "GunBound", 1);
  ParticleKind(s, 0, "smoke.png", 400, 1200);
  Range(s, 0, "Velocity", -1, 1, -1, 1, 4, 1);
  Colors(s, 0, {230, 230, 230}, 200, {160, 160, 160}, 0);
  Lives(s, 0, 300, 500);
  return s;
}

EffectScript Confetti() {
  EffectScript s = Spawner(1000, true, 3, 10, 60, 20);
  // A particle type has one start and one end colour, so the three colours of paper need three
  // types.
  const Rgb colors[3] = {{240, 60, 60}, {60, 200, 80}, {60, 120, 240}};
  for (int kind = 0; kind < 3; ++kind) {
    ParticleKind(s, kind, "confetti.png", 250, 250);
    Range(s, kind, "SpawnOffset", -10, 15, -10, 10, 20, 10);
    // Both Y limits are negative, so the paper falls from the start, from 15 to 20 up.
    Range(s, kind, "Velocity", -2, -4, -2, 2, -2, 2);
    Colors(s, kind, colors[kind], 255, colors[kind], 255);
    s.Set("PARTICLE" + std::to_string(kind), "StartRot", 0);
    s.Set("PARTICLE" + std::to_string(kind), "EndRot", 720);
    s.Set("PARTICLE" + std::to_string(kind), "RandomRotation", 1);
    // Three types of 20 add up to the 60 that Spawner was given as the upper count.
    s.Set("PARTICLE" + std::to_string(kind), "MaxParticles", 20);
    Lives(s, kind, 2500, 4000);
  }
  return s;
}

EffectScript RetireeStun() {
  EffectScript s("geometry");
  s.Property("Duration", 1000);
  s.Set("GEOMETRY", "NumNodes", 3);
  for (int star = 0; star < 3; ++star) {
    BillboardNode(s, star, "star.png", 1, 1, 0, 1000);
    const std::string section = "NODE" + std::to_string(star);
    s.Set(section, "StartOffsetX", 10);
    s.Set(section, "StartOffsetY", 45);
    s.Set(section, "EndOffsetX", 10);
    s.Set(section, "EndOffsetY", 45);
    // The stars share one offset, and the start angle alone spreads them: 0, 120 and 240. Each
    // goes on for a full 360, which keeps the spacing and closes the cycle.
    s.Set(section, "StartRot", 120 * star);
    s.Set(section, "EndRot", 120 * star + 360);
    s.Set(section, "StartRotZ", 0);
    s.Set(section, "EndRotZ", 180);
  }
  return s;
}

EffectScript Poof(int duration, int count, int endSize) {
  EffectScript s = Spawner(duration, false, 1, count, count, 1000);
  s.Set("PARTICLE SPAWNER", "SyncLifetimes", 1);
  ParticleKind(s, 0, "smoke.png", 800, endSize);
  Range(s, 0, "SpawnOffset", -3, 0, -3, 3, 6, 3);
  Range(s, 0, "Velocity", -4, 1, -4, 4, 5, 4);
  Colors(s, 0, {255, 255, 255}, 230, {200, 200, 200}, 0);
  // Lifetimes follow the duration, 600 to 700 for DeathPoof; a duration of 100 or less would bring
  // the lower limit to zero or below.
  Lives(s, 0, duration - 100, duration);
  return s;
}

EffectScript SlotMachine() {
  EffectScript s = Spawner(1000, true, 1, 2, 12, 150);
  ParticleKind(s, 0, "coin.png", 500, 500);
  Range(s, 0, "SpawnOffset", -3, 20, -3, 3, 25, 3);
  Range(s, 0, "Velocity", -3, 8, -3, 3, 14, 3);
  Range(s, 0, "Acceleration", 0, -30, 0, 0, -30, 0);
  // coin.png is already gold, so the script's colour stays white and just the alpha drops.
  Colors(s, 0, {255, 255, 255}, 255, {255, 255, 255}, 120);
  s.Set("PARTICLE0", "EndRot", 360);
  Lives(s, 0, 700, 1100);
  return s;
}

// The names must match those the scripts pass to Picture. The white pictures leave the colour to
// the scripts, so smoke.png can serve GunSmoke and both poofs.
std::vector<std::pair<std::string, RgbaImage>> EffectPictures() {
  return {
      {"spark.png", SoftDot({255, 255, 255})},
      {"drop.png", SoftDot({255, 255, 255})},
      {"smoke.png", SoftDot({255, 255, 255})},
      {"laserdot.png", SoftDot({255, 40, 40})},
      {"note.png", Note({255, 255, 255})},
      {"confetti.png", Square({255, 255, 255})},
      {"star.png", Star({255, 230, 80})},
      {"coin.png", Coin({250, 200, 60})},
      {"splat.png", Splat({240, 225, 170})},
      {"range.png", Ring({120, 200, 255}, 0.9f, 0.97f)},
      {"marker_rur.png", Ring({80, 220, 80}, 0.7f, 0.9f)},
      {"marker_waddler.png", Ring({240, 180, 40}, 0.7f, 0.9f)},
      {"marker_walker.png", Ring({200, 80, 220}, 0.7f, 0.9f)},
      {"marker_wheeler.png", Ring({60, 160, 240}, 0.7f, 0.9f)},
      {"can.png", Stripes()},
  };
}

// The thought colours, one per bubble.
constexpr Rgb kThoughtColors[14] = {{250, 200, 40}, {230, 60, 60},   {250, 150, 200}, {120, 120, 120},
                                    {170, 110, 60}, {240, 240, 240}, {200, 60, 200},  {60, 180, 60},
                                    {60, 140, 230}, {30, 30, 30},    {150, 150, 40},  {90, 90, 200},
                                    {230, 140, 40}, {80, 200, 200}};

} // namespace

// Each name becomes the script's file name, with ".effect" added. The three retiree markers differ
// in their texture alone, while RurMarker adds height keys.
std::vector<SampleEffectScript> SampleEffectScripts() {
  return {
      {"TestParticle", TestParticle()},
      {"MusicNotes", MusicNotes()},
      {"PuddingSplat", PuddingSplat()},
      {"PuddingDrops", PuddingDrops()},
      {"PuddingSplatEnd", PuddingSplatEnd()},
      {"TapiocaRadius", TapiocaRadius()},
      {"RurMarker", RurMarker()},
      {"WaddlerMarker", Marker("marker_waddler.png")},
      {"WalkerMarker", Marker("marker_walker.png")},
      {"WheelerMarker", Marker("marker_wheeler.png")},
      {"ThoughtBubble", ThoughtBubble()},
      {"LaserDot", LaserDot()},
      {"EnergyDrink", EnergyDrink()},
      {"Whistle", Whistle()},
      {"GunSmoke", GunSmoke()},
      {"Confetti", Confetti()},
      {"RetireeStun", RetireeStun()},
      {"DeathPoof", Poof(700, 12, 1600)},
      {"SmokePoof", Poof(500, 8, 1200)},
      {"SlotMachine", SlotMachine()},
  };
}

bool WriteSampleEffectTree(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path scripts = root / "Resources/Scripts";
  const std::filesystem::path effects = root / "Resources/Textures/Effects";
  const std::filesystem::path bubbles = root / "Resources/Textures/Bubbles";
  const std::filesystem::path meshes = root / "Resources/Meshes/Effects";
  // Folders that already exist are no error, so the tree can be written over an earlier one.
  for (const auto& folder : {scripts, effects, bubbles, meshes}) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = "cannot create " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  for (const SampleEffectScript& sample : SampleEffectScripts()) {
    if (!sample.script.WriteFile(scripts / (sample.name + ".effect"), error)) {
      return false;
    }
  }
  for (const auto& [name, picture] : EffectPictures()) {
    if (!WritePngFile(effects / name, picture, error)) {
      return false;
    }
  }
  for (std::uint32_t b = 0; b < 14; ++b) {
    // The frame is both the number in the file name and the count of small circles drawn, so it
    // runs from 1 to 3.
    for (std::uint32_t frame = 1; frame <= 3; ++frame) {
      const std::string stem = std::string(kThoughts[b]) + "_0" + std::to_string(frame);
      if (!WritePngFile(bubbles / (stem + ".png"), Bubble(kThoughtColors[b], frame, false), error)) {
        return false;
      }
      // Only the first seven thoughts fade out.
      if (b < 7 &&
          !WritePngFile(bubbles / (stem + "_fade.png"), Bubble(kThoughtColors[b], frame, true), error)) {
        return false;
      }
    }
  }
  // The file name has to agree with kCanMesh, which EnergyDrink names. Files written before a
  // failure stay on disk.
  return WriteOutputFile(meshes / "can.meb", WriteStaticMeb(Cube()), error);
}

} // namespace tools
