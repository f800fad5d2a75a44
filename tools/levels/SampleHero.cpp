/*
 * Builds the hero's placeholder meshes in memory and writes them out as files. One skinned figure,
 * assembled from boxes, serves for all the clips, with a longer copy for the whistle, while the
 * props in the list are plain static boxes. HeroMeshFiles pairs file names with finished bytes and
 * WriteHeroMeshes only stores them, so a caller can have the bytes without touching the disk.
 */
#include "tools/levels/SampleHero.h"

#include "tools/formats/LevelGeometryWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/OutputFile.h"

namespace tools {

namespace {

// The clip files of the hero's 41 slots.
constexpr const char* kClipNames[] = {
    "RurRunAnimation",
    "RurRunBackwards",
    "RurStrafeLeft",
    "RurStrafeRight",
    "RurDiagonalBackwardLeft",
    "RurDiagonalBackwardRight",
    "RurDiagonalForwardLeft",
    "RurDiagonalForwardRight",
    "RurIdle",
    "RurGunDraw",
    "RurGunShoot",
    "RurGunReady",
    "RurGunReadyIdle",
    "RurDrink",
    "RurWhistle",
    "RurGrabWaddler",
    "RurGrabWalker",
    "RurGrabWheeler",
    "RurGrabWaddlerIdle",
    "RurGrabWalkerIdle",
    "RurGrabWheelerIdle",
    "RurNudgeWaddler",
    "RurNudgeWalker",
    "RurNudgeWheeler",
    "RurPlaceLaserWaddler",
    "RurPlaceLaserWalker",
    "RurPlaceLaserWheeler",
    "RurRotateWaddlerC",
    "RurRotateWalkerC",
    "RurRotateWheelerC",
    "RurRotateWaddlerCC",
    "RurRotateWalkerCC",
    "RurRotateWheelerCC",
    "RurWin",
    "RurLose",
    "RurLoseIdle",
    "RurPlaceSombreroWaddler",
    "RurPlaceSombreroWalker",
    "RurPlaceSombreroWheeler",
    "RurPlaceSlotMachine",
    "RurWavePass",
};

// The box stands on y = 0, centred on x and z: half 1.5 and height 3 span -1.5 to 1.5 across and 0
// to 3 upwards.
std::vector<std::uint8_t> Box(const char* name, float half, float height) {
  const float minimum[3] = {-half, 0.0f, -half};
  const float maximum[3] = {half, height, half};
  return WriteStaticMeb(BoxStaticMeb(name, minimum, maximum));
}

} // namespace

SkinnedMeb HeroSkinnedMeb(double clipLength, float jointHeight, bool joints) {
  // The root joint with its still track; the figure's boxes in place of the one box.
  const float none[3] = {};
  SkinnedMeb mesh = BoxSkinnedMeb("rur", none, none, clipLength);
  // Only the geometry is dropped. The joints and tracks stay, as the joints added below name the
  // root as their parent.
  mesh.vertices.clear();
  mesh.indices.clear();
  // Legs, body, arms and head.
  struct Part {
    float minimum[3];
    float maximum[3];
  };
  // The arms reach x = -5.5 and 5.5, which makes the figure 11 across, and the head's top is
  // kHeroHeight, so a new height stretches the head alone.
  constexpr Part kParts[] = {
      {{-3.5f, 0.0f, -1.5f}, {-0.5f, 8.0f, 1.5f}}, {{0.5f, 0.0f, -1.5f}, {3.5f, 8.0f, 1.5f}},
      {{-4.0f, 8.0f, -2.5f}, {4.0f, 16.0f, 2.5f}}, {{-5.5f, 9.0f, -1.5f}, {-4.0f, 15.5f, 1.5f}},
      {{4.0f, 9.0f, -1.5f}, {5.5f, 15.5f, 1.5f}},  {{-2.5f, 16.5f, -2.5f}, {2.5f, kHeroHeight, 2.5f}},
  };
  for (const Part& part : kParts) {
    const StaticMeb box = BoxStaticMeb("rur", part.minimum, part.maximum);
    // Taken before this box's corners are appended, since a box's indices count from its own first
    // vertex: with 24 vertices already in the mesh, index 2 becomes 26.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const StaticMeb::Vertex& corner : box.vertices) {
      SkinnedMeb::Vertex& v = mesh.vertices.emplace_back();
      for (int axis = 0; axis < 3; ++axis) {
        v.position[axis] = corner.position[axis];
        v.normal[axis] = corner.normal[axis];
      }
      v.uv0[0] = corner.uv0[0];
      v.uv0[1] = corner.uv0[1];
    }
    for (const std::uint32_t index : box.indices) {
      mesh.indices.push_back(first + index);
    }
  }
  if (!joints) {
    return mesh;
  }
  for (const char* joint : {"joint101", "joint120"}) {
    SkinnedMeb::Joint& added = mesh.joints.emplace_back();
    added.name = joint;
    added.parent = 0;
    // The offset undoes the bind position (6, kHeroHandHeight, 8). At the default jointHeight it
    // cancels the pose set below; a jointHeight of 14 leaves a lift of 4.
    SetTranslation(added.offset, -6.0f, -kHeroHandHeight, -8.0f);
    SkinnedMeb::Track track;
    // The index of the joint just added, so this must come after the emplace_back.
    track.joint = static_cast<std::uint32_t>(mesh.joints.size() - 1);
    SkinnedMeb::Key start;
    SetTranslation(start.local, 6.0f, jointHeight, 8.0f);
    // Copied once the pose is set, so both keys hold the same one and the joint stays still up to
    // clipLength.
    SkinnedMeb::Key end = start;
    end.time = clipLength;
    track.keys = {start, end};
    mesh.tracks.push_back(track);
  }
  return mesh;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HeroMeshFiles(double clipLength) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  const std::vector<std::uint8_t> clip = WriteSkinnedMeb(HeroSkinnedMeb(clipLength));
  // The whistle is blown 1.0 s into its clip, which must last beyond that.
  const std::vector<std::uint8_t> whistle = WriteSkinnedMeb(HeroSkinnedMeb(clipLength + 0.5));
  for (const char* name : kClipNames) {
    // The name is made a std::string because == on two char pointers would compare addresses, not
    // text.
    files.emplace_back(std::string(name) + ".meb", std::string(name) == "RurWhistle" ? whistle : clip);
  }
  files.emplace_back("Gun.meb", Box("gun", 1.5f, 3.0f));
  files.emplace_back("PuddingCup.meb", Box("cup", 2.0f, 3.0f));
  files.emplace_back("SlotMachine_01.meb", Box("slotmachine", 6.0f, 20.0f));
  return files;
}

bool WriteHeroMeshes(const std::filesystem::path& meshes, std::string& error) {
  for (const auto& [name, bytes] : HeroMeshFiles()) {
    // The first failure ends the run, and files written before it stay on disk.
    if (!WriteTreeFile(meshes / name, bytes, error)) {
      return false;
    }
  }
  return true;
}

} // namespace tools
