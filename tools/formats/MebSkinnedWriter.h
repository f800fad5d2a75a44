#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A skinned ".meb" mesh as written: version, mesh, skeleton and one animation.
struct SkinnedMeb {
  struct Vertex {
    float position[3] = {};
    float normal[3] = {};
    float uv0[2] = {};
    float uv1[2] = {};
    float weights[4] = {1, 0, 0, 0};
    std::uint32_t bones[4] = {};
  };
  struct Joint {
    std::string name;
    std::int32_t parent = -1;
    std::vector<std::uint32_t> words; // stored, not read by the game
    float offset[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  };
  struct Key {
    double time = 0.0;
    float local[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  };
  struct Track {
    std::uint32_t joint = 0;
    std::vector<Key> keys;
  };

  std::uint32_t version = 1;
  std::string name;
  std::vector<std::string> texturePaths;
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<Joint> joints;
  std::string animationName;
  double clipLength = 1.0;
  std::vector<Track> tracks;
};

std::vector<std::uint8_t> WriteSkinnedMeb(const SkinnedMeb& mesh);

// One triangle on two joints, "root" (parent -1) and "joint101" (parent 0), with one
// track per joint keyed at times 0 and half the clip length.
SkinnedMeb TwoJointSkinnedMeb(double clipLength = 2.0);

// A box from `minimum` to `maximum` on one joint ("root"), whose one track holds it
// still for the clip's length: a stand-in for a character that is only to be seen.
SkinnedMeb BoxSkinnedMeb(const std::string& name, const float minimum[3], const float maximum[3],
                         double clipLength = 1.0);

// A matrix that moves by (x, y, z).
void SetTranslation(float m[4][4], float x, float y, float z);

} // namespace tools
