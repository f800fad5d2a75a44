#include "tools/levels/SampleLevel.h"

#include "tools/formats/IniWriter.h"
#include "tools/formats/LevelObjectsWriter.h"
#include "tools/formats/LightingWriter.h"
#include "tools/formats/MebSkinnedWriter.h"
#include "tools/formats/OutputFile.h"
#include "tools/formats/PngWriter.h"
#include "tools/formats/SpawnTableWriter.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace tools {
namespace {

// One more than the highest placement type the game names.
constexpr std::int32_t kNameCount = 91;

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
               std::string& error) {
  return WriteTreeFile(path, bytes, error);
}

bool WriteText(const std::filesystem::path& path, const std::string& text, std::string& error) {
  return WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

// The props of the sample level, on the grid at its south end: a few props, an exit
// sign, a hazard of each kind and the six shop models (which SampleLevel moves to the
// shop's place).
const std::vector<std::int32_t>& SampleTypes() {
  static const std::vector<std::int32_t> types = {1, 2, 3, 4, 8, 16, 38, 62, 63, 64, 65, 66, 67, 68, 34};
  return types;
}

LevelGeometryFile::Placement PlacedAt(std::int32_t type, float x, float z) {
  LevelGeometryFile::Placement placement;
  placement.type = type;
  placement.world[3][0] = x;
  placement.world[3][2] = z;
  return placement;
}

// The sample rooms' walls and ground (why: WithSampleWallHeight, WithSampleGround).
constexpr float kWallHeight = 60.0f;
constexpr float kGroundReach = 300.0f;
// The floor's texture repeats every this many units.
constexpr float kGroundTile = 20.0f;
constexpr const char* kGroundTexture = "Textures/floor.png";

// How far the sample room's north wall stands beyond the plain room's. The hero starts
// each wave at the end line facing south, and the follow view stands 70 behind it, to
// the north: with the wall where the plain room has it, the eye would stand outside the
// room, looking at the backs of its walls.
constexpr float kNorthReach = 50.0f;
// How far its south wall, and its east and west walls, stand beyond the plain room's.
// The main menu shows this level from an eye that sways within 35 of (+-250, 40, +-100)
// while looking at the middle: the room holds every such eye, so that the retirees
// wandering in the middle are seen, not the backs of the walls.
constexpr float kSouthReach = 50.0f;
constexpr float kSideReach = 200.0f;

// The plain room with its north and south walls moved out by kNorthReach and
// kSouthReach, its east and west walls by kSideReach, each wall lengthened to meet its
// neighbours. (The plain room's wall corners all lie at 100 or 110 from the middle.)
LevelGeometryFile WideRoom(LevelGeometryFile room) {
  constexpr float kPlainHalf = 100.0f;
  for (StaticMeb& wall : room.meshes) {
    for (StaticMeb::Vertex& v : wall.vertices) {
      float& x = v.position[0];
      float& z = v.position[2];
      x += x >= kPlainHalf ? kSideReach : x <= -kPlainHalf ? -kSideReach : 0.0f;
      z += z >= kPlainHalf ? kNorthReach : z <= -kPlainHalf ? -kSouthReach : 0.0f;
    }
  }
  return room;
}

// The grid of props, then what the waves use: two entrance doors in the south half
// (one letting retirees in straight, one turning them), four spawn points in the
// middle, and the end line in the north half with its four rows of slots behind it (to
// either side), its exit point and its exit door at the north wall.
LevelGeometryFile SampleLevel() {
  LevelGeometryFile level = WithSampleWallHeight(WideRoom(RoomWithPlacements(SampleTypes())));
  auto& placed = level.placements;
  placed.push_back(PlacedAt(11, -60.0f, -40.0f));
  placed.push_back(PlacedAt(15, 60.0f, -40.0f));
  for (const float x : {-40.0f, 40.0f}) {
    for (const float z : {0.0f, 30.0f}) {
      placed.push_back(PlacedAt(49, x, z));
    }
  }
  placed.push_back(PlacedAt(10, 0.0f, 50.0f));
  // The slots stand to either side of the line, out of the strip between the hero,
  // who starts each wave at the line, and the follow view behind it: a queue there
  // would stand between the eye and the hero.
  for (const float z : {85.0f, 70.0f, 55.0f, 40.0f}) {
    placed.push_back(PlacedAt(22, -40.0f, z));
    placed.push_back(PlacedAt(22, 40.0f, z));
  }
  placed.push_back(PlacedAt(27, 0.0f, 95.0f + kNorthReach));
  placed.push_back(PlacedAt(12, 0.0f, 96.0f + kNorthReach));
  // The six shop models stand where the item shop of the first level looks, outside the
  // room to the north-east, each under the place where the price sign hovers over its
  // item, at the height of a shelf below the sign (the laser pointer's two side by side).
  struct ShelfPlace {
    std::int32_t type;
    float x;
    float z;
  };
  constexpr float kShelfHeight = 26.0f;
  for (const ShelfPlace& shelf :
       {ShelfPlace{62, 192.2f, 269.0f}, ShelfPlace{63, 195.2f, 259.1f}, ShelfPlace{64, 201.2f, 256.1f},
        ShelfPlace{65, 196.1f, 239.6f}, ShelfPlace{66, 219.2f, 239.6f}, ShelfPlace{67, 233.3f, 233.6f}}) {
    for (LevelGeometryFile::Placement& placement : placed) {
      if (placement.type == shelf.type) {
        placement.world[3][0] = shelf.x;
        placement.world[3][1] = kShelfHeight;
        placement.world[3][2] = shelf.z;
      }
    }
  }
  return level;
}

// Each kind of retiree as a box of its size, standing on the origin, the same box in
// every clip; the hat and the straw as small boxes.
bool WriteRetireeMeshes(const std::filesystem::path& meshes, std::string& error) {
  struct Kind {
    const char* prefix;
    float halfWidth;
    float height;
  };
  for (const Kind& kind :
       {Kind{"Waddler", 7.0f, 30.0f}, Kind{"Walker", 12.0f, 40.0f}, Kind{"Wheeler", 9.0f, 35.0f}}) {
    const float minimum[3] = {-kind.halfWidth, 0.0f, -kind.halfWidth};
    const float maximum[3] = {kind.halfWidth, kind.height, kind.halfWidth};
    for (const std::string& file : RetireeClipFiles()) {
      if (file.rfind(kind.prefix, 0) != 0) {
        continue;
      }
      if (!WriteFile(meshes / file, WriteSkinnedMeb(BoxSkinnedMeb(file, minimum, maximum)), error)) {
        return false;
      }
    }
  }
  const float hatMinimum[3] = {-6.0f, 0.0f, -6.0f};
  const float hatMaximum[3] = {6.0f, 4.0f, 6.0f};
  const float strawMinimum[3] = {-0.5f, 0.0f, -0.5f};
  const float strawMaximum[3] = {0.5f, 8.0f, 0.5f};
  return WriteFile(meshes / kSombreroMeshFile,
                   WriteStaticMeb(BoxStaticMeb("sombrero", hatMinimum, hatMaximum)), error) &&
         WriteFile(meshes / kStrawMeshFile,
                   WriteSkinnedMeb(BoxSkinnedMeb("straw", strawMinimum, strawMaximum)), error);
}

// A lamp gives the floor's colour times its intensity beneath it, a little over half of
// that 35 below it: at 30 the floor under the middle's lamps went white, and the main
// menu makes every light 1.5 times as strong. The lamps over the wide room's east and
// west parts stand within 70 of the menu's eye, which shows the floor beneath them
// large: weaker still and higher, they light it evenly and its squares stay apart.
constexpr float kMiddleLampIntensity = 4.0f;
constexpr float kSideLampIntensity = 2.5f;
constexpr float kSideLampHeight = 55.0f;

// A dim ambient light and four warm lamps over the room, the first casting shadows: two
// about the middle and one over each of the wide room's east and west parts, since a
// light lights nothing past 125.
std::vector<LightingEntry> SampleLights() {
  return {AmbientLightEntry(0.35f, 0.35f, 0.4f, 1.0f),
          PointLightEntry(1.0f, 0.9f, 0.7f, kMiddleLampIntensity, -40, 35, 20, 2, true),
          PointLightEntry(1.0f, 0.9f, 0.7f, kMiddleLampIntensity, 40, 35, -20, 2, false),
          PointLightEntry(1.0f, 0.9f, 0.7f, kSideLampIntensity, -200, kSideLampHeight, 0, 2, false),
          PointLightEntry(1.0f, 0.9f, 0.7f, kSideLampIntensity, 200, kSideLampHeight, 0, 2, false)};
}

// A 16 x 16 picture of two colours: bricks of the first with mortar of the second for
// the walls, an exit sign's plate otherwise.
RgbaImage Picture(bool bricks, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image(16, 16);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const bool mortar =
          bricks ? (y % 4 == 0 || (x + (y / 4 % 2) * 4) % 8 == 0) : (x < 2 || x > 13 || y < 4 || y > 11);
      image.Set(x, y, mortar ? 200 : r, mortar ? 200 : g, mortar ? 190 : b, 255);
    }
  }
  return image;
}

// A 16 x 16 tile of worn linoleum for the floor: four squares in two tones, dark
// enough that the lamps do not wash them out.
RgbaImage FloorPicture() {
  RgbaImage image(16, 16);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const bool light = (x < 8) == (y < 8);
      const auto grain = static_cast<std::uint8_t>((x * 5 + y * 3) % 7);
      image.Set(x, y, static_cast<std::uint8_t>((light ? 110 : 70) + grain),
                static_cast<std::uint8_t>((light ? 100 : 78) + grain),
                static_cast<std::uint8_t>((light ? 80 : 66) + grain), 255);
    }
  }
  return image;
}

} // namespace

const std::vector<std::string>& RetireeClipFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    const char* const waddler[] = {"Walk",  "Idle",  "Spin", "Bounce",   "EatStart",  "EatIdle",
                                   "Dance", "Shock", "Stun", "RotateCW", "RotateCCW", "Push"};
    const char* const walker[] = {"Walk",  "Idle",  "Spin", "Bump",     "EatStart",  "Eat",
                                  "Dance", "Shock", "Stun", "RotateCW", "RotateCCW", "Push"};
    const char* const wheeler[] = {"Walk",    "Idle",  "Spin",  "Bounce", "EatStart",
                                   "EatIdle", "Dance", "Shock", "Stun",   "Push"};
    for (const char* clip : waddler) {
      out.push_back(std::string("Waddler") + clip + ".meb");
    }
    for (const char* clip : walker) {
      out.push_back(std::string("Walker") + clip + ".meb");
    }
    for (const char* clip : wheeler) {
      out.push_back(std::string("Wheeler") + clip + ".meb");
    }
    return out;
  }();
  return files;
}

std::string PropMeshName(std::int32_t type) {
  return "Props/Prop" + std::to_string(type) + ".meb";
}

std::vector<std::optional<std::string>> PropNames(std::int32_t count) {
  std::vector<std::optional<std::string>> names;
  for (std::int32_t t = 0; t < count; ++t) {
    names.emplace_back(t == 0 ? std::string("Unused") : PropMeshName(t));
  }
  return names;
}

LevelGeometryFile WithSampleWallHeight(LevelGeometryFile room) {
  for (StaticMeb& wall : room.meshes) {
    for (StaticMeb::Vertex& v : wall.vertices) {
      if (v.position[1] > 0.0f) {
        v.position[1] = kWallHeight;
      }
    }
  }
  return room;
}

LevelGeometryFile WithSampleGround(LevelGeometryFile level) {
  float low[2] = {1e9f, 1e9f};
  float high[2] = {-1e9f, -1e9f};
  for (const StaticMeb& mesh : level.meshes) {
    for (const StaticMeb::Vertex& v : mesh.vertices) {
      low[0] = std::min(low[0], v.position[0]);
      low[1] = std::min(low[1], v.position[2]);
      high[0] = std::max(high[0], v.position[0]);
      high[1] = std::max(high[1], v.position[2]);
    }
  }
  level.meshes.push_back(FloorStaticMeb("floor", low[0] - kGroundReach, low[1] - kGroundReach,
                                        high[0] + kGroundReach, high[1] + kGroundReach, 0.0f, kGroundTexture,
                                        kGroundTile));
  return level;
}

StaticMeb PropMesh() {
  const float minimum[3] = {-5, 0, -5};
  const float maximum[3] = {5, 10, 5};
  return BoxStaticMeb("prop", minimum, maximum);
}

LevelGeometryFile RoomWithPlacements(const std::vector<std::int32_t>& types) {
  LevelGeometryFile level = RoomOfFourWalls();
  for (std::size_t i = 0; i < types.size(); ++i) {
    LevelGeometryFile::Placement placement;
    placement.type = types[i];
    placement.world[3][0] = -85.0f + 20.0f * static_cast<float>(i % 9);
    placement.world[3][2] = -85.0f + 20.0f * static_cast<float>(i / 9);
    level.placements.push_back(placement);
  }
  return level;
}

std::vector<AABBCollisionBox> RoomCollisionBoxes() {
  return WallCollisionBoxes(RoomOfFourWalls());
}

std::vector<AABBCollisionBox> WallCollisionBoxes(const LevelGeometryFile& room) {
  std::vector<AABBCollisionBox> boxes;
  for (const StaticMeb& wall : room.meshes) {
    AABBCollisionBox box;
    for (int axis = 0; axis < 3; ++axis) {
      box.minimum[axis] = wall.vertices.front().position[axis];
      box.maximum[axis] = wall.vertices.back().position[axis];
    }
    boxes.push_back(box);
  }
  return boxes;
}

Ini SampleLevelCameraIni() {
  Ini ini;
  ini.sections = {
      {"Target_Offset", "", {{"OffsetX", "0"}, {"OffsetY", "10"}, {"OffsetZ", "0"}}},
      {"Camera_Offset", "", {{"OffsetX", "0"}, {"OffsetY", "35"}, {"OffsetZ", "0"}}},
      {"FPS_Offset", "", {{"OffsetX", "0"}, {"OffsetY", "15"}, {"OffsetZ", "0"}}},
      {"TopDown_Offset", "", {{"OffsetX", "0"}, {"OffsetY", "450"}, {"OffsetZ", "-60"}}},
  };
  return ini;
}

SpawnTableFile SampleSpawnTable() {
  using Retiree = SpawnTableFile::Retiree;
  SpawnTableFile table;
  SpawnTableFile::Wave first;
  first.time = 60.0f;
  first.min = 3;
  first.retirees = {Retiree{0, 1}, Retiree{1, 2}, Retiree{0, 3}, Retiree{-1, 1}, Retiree{-2, 2}};
  SpawnTableFile::Wave second;
  second.time = 90.0f;
  second.min = 5;
  second.retirees = {Retiree{0, 2},  Retiree{1, 1},  Retiree{0, 1},  Retiree{1, 3},
                     Retiree{-1, 3}, Retiree{-2, 1}, Retiree{-3, 2}, Retiree{-4, 1}};
  table.levels = {{first, second}};
  return table;
}

const std::vector<std::int32_t>& BuiltPlacementTypes() {
  static const std::vector<std::int32_t> types = {1,  4,  8,  11, 12, 14, 15, 16, 19, 28, 29, 31, 32, 33,
                                                  34, 38, 41, 42, 43, 44, 55, 58, 61, 62, 63, 64, 65, 66,
                                                  67, 68, 69, 70, 71, 72, 73, 74, 75, 79, 89, 90};
  return types;
}

const std::vector<std::int32_t>& LaterPlacementTypes() {
  static const std::vector<std::int32_t> types = {10, 22, 27, 49};
  return types;
}

const std::vector<std::int32_t>& ItemPlacementTypes() {
  static const std::vector<std::int32_t> types = {5, 6, 9, 52, 60};
  return types;
}

bool WriteSampleLevelTree(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path resources = root / "Resources";
  if (!WriteText(resources / "Scripts/LevelObjects.xml", WriteLevelObjectNames(PropNames(kNameCount)),
                 error) ||
      !WriteText(resources / "Scripts/Camera.ini", WriteIni(SampleLevelCameraIni()), error)) {
    return false;
  }
  const std::filesystem::path level = resources / "Levels/Level1/Level.meb";
  if (!WriteText(resources / "Scripts/Spawn.xml", WriteSpawnTable(SampleSpawnTable()), error) ||
      !WriteFile(level, WriteLevelGeometry(WithSampleGround(SampleLevel())), error) ||
      !WriteFile(level.string() + ".AABBcollision", WriteAABBCollision(WallCollisionBoxes(SampleLevel())),
                 error) ||
      !WriteFile(level.string() + ".lighting", WriteLighting(SampleLights()), error)) {
    return false;
  }
  std::set<std::int32_t> placed;
  for (const LevelGeometryFile::Placement& placement : SampleLevel().placements) {
    placed.insert(placement.type);
  }
  const std::vector<std::uint8_t> prop = WriteStaticMeb(PropMesh());
  for (const std::int32_t type : placed) {
    if (!WriteFile(resources / "Levels" / PropMeshName(type), prop, error)) {
      return false;
    }
  }
  // The walls' and the floor's textures (the room names "Textures/wall.png" and
  // "Textures/floor.png", looked up by their last part) and the exit sign's two.
  const std::filesystem::path levels = resources / "Levels";
  if (!WritePngFile(levels / "wall.png", Picture(true, 150, 70, 50), error) ||
      !WritePngFile(levels / "floor.png", FloorPicture(), error) ||
      !WritePngFile(levels / "T_Sign_D.png", Picture(false, 40, 200, 60), error) ||
      !WritePngFile(levels / "T_Sign2_D.png", Picture(false, 20, 60, 25), error)) {
    return false;
  }
  // The item shop's price sign and its three price boards.
  const std::filesystem::path sign = resources / "Meshes/ItemShopSignExport";
  if (!WriteFile(sign / "ItemShopSign.meb", prop, error) ||
      !WritePngFile(sign / "Wood_10.png", Picture(false, 160, 120, 70), error) ||
      !WritePngFile(sign / "Wood_25.png", Picture(false, 140, 100, 60), error) ||
      !WritePngFile(sign / "Wood_50.png", Picture(false, 120, 80, 50), error)) {
    return false;
  }
  const std::vector<std::uint8_t> door = WriteSkinnedMeb(TwoJointSkinnedMeb(1.0));
  return WriteFile(resources / "Meshes/DoorOpenClose.meb", door, error) &&
         WriteFile(resources / "Meshes/ExitDoorOpenClose.meb", door, error) &&
         WriteRetireeMeshes(resources / "Meshes", error) &&
         WriteFile(resources / "Textures" / kStrawTextureFile, WritePng(Picture(false, 230, 200, 60)), error);
}

} // namespace tools
