#pragma once

#include <array>
#include <cstdint>

// What tells the three kinds of retiree apart. Index only with a kind of 1 to 3.
struct RetireeKind {
  float radius;
  // Where the stun effect and the thought bubble sit above the feet.
  float headHeight;
  // The effect library's template of the floor marker.
  std::int32_t markerTemplate;
  // The joint the sombrero sits on.
  const char* headJoint;
  // The clip file names by slot ("../resources/meshes/<name>.meb"); null for none.
  std::array<const char*, 12> clips;
  float walkSpeed;
  float hurrySpeed;
  // Walking and hurrying alike while hyper.
  float hyperSpeed;
  // Played when a turn by the hero ends.
  std::int32_t turnedSound;
};

const RetireeKind& KindTable(std::int32_t kind);

// The order in which the clip slots are loaded: the first makes the mesh.
inline constexpr std::array<std::int32_t, 12> kClipLoadOrder = {0, 1, 3, 6, 5, 4, 7, 2, 8, 9, 10, 11};

// How fast the walking clip runs at a ground speed, so that the feet match it; 0 at a
// speed the kind never walks at (and for a kind outside 1 to 3).
float WalkClipRate(std::int32_t kind, float speed);

// The sound code played when a retiree of `kind` is drawn by a distraction of
// `distractionKind` (3 and above share one); -1 for a kind outside 1 to 3 or a
// negative distraction kind.
std::int32_t AttractedSound(std::int32_t distractionKind, std::int32_t kind);
