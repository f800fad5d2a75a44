#include "tools/levels/SampleTutorial.h"

#include "tools/formats/AABBCollisionWriter.h"
#include "tools/formats/LightingWriter.h"
#include "tools/formats/MebStaticWriter.h"
#include "tools/formats/OutputFile.h"
#include "tools/formats/PngWriter.h"
#include "tools/levels/SampleLevel.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace tools {
namespace {

bool WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                std::string& error) {
  return WriteTreeFile(path, bytes, error);
}

LevelGeometryFile::Placement PlacedAt(std::int32_t type, float x, float z) {
  LevelGeometryFile::Placement placement;
  placement.type = type;
  placement.world[3][0] = x;
  placement.world[3][2] = z;
  return placement;
}

void Fill(RgbaImage& image, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int y = std::max(0, y0); y < std::min(y1, static_cast<int>(image.height)); ++y) {
    for (int x = std::max(0, x0); x < std::min(x1, static_cast<int>(image.width)); ++x) {
      image.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), r, g, b, 255);
    }
  }
}

// A panel with `text` in the built-in face, two pixels per face pixel.
RgbaImage Panel(std::uint32_t width, std::uint32_t height, const std::string& text) {
  RgbaImage image(width, height);
  Fill(image, 0, 0, static_cast<int>(width), static_cast<int>(height), 60, 50, 40);
  Fill(image, 2, 2, static_cast<int>(width) - 2, static_cast<int>(height) - 2, 230, 215, 180);
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  std::vector<Vertex> vertices(text.size() * 300 + 4);
  std::string copy = text;
  unsigned char black[4] = {0, 0, 0, 255};
  const int quads = stb_easy_font_print(0, 0, copy.data(), black, vertices.data(),
                                        static_cast<int>(vertices.size() * sizeof(Vertex)));
  constexpr int kScale = 2;
  const int x0 = (static_cast<int>(width) - stb_easy_font_width(copy.data()) * kScale) / 2;
  const int y0 = (static_cast<int>(height) - 7 * kScale) / 2;
  for (int q = 0; q < quads; ++q) {
    const Vertex* v = &vertices[static_cast<std::size_t>(q) * 4];
    Fill(image, x0 + static_cast<int>(v[0].x) * kScale, y0 + static_cast<int>(v[0].y) * kScale,
         x0 + static_cast<int>(v[2].x) * kScale, y0 + static_cast<int>(v[2].y) * kScale, 30, 30, 30);
  }
  return image;
}

// The room's inside: x -100 to 100, z -100 to kNorthWall. The tutorial places the hero
// at z 300 facing south and the follow view stands 70 behind it, to the north: the north
// wall stands beyond that eye, or the view would look at the backs of the walls.
constexpr float kNorthWall = 400.0f;

// A lamp 35 over (x, z) of the room. The lighting file holds positions with x and z
// negated (the reader turns them back).
LightingEntry Lamp(float x, float z, bool castsShadows) {
  return PointLightEntry(1.0f, 0.9f, 0.7f, 30.0f, -x, 35.0f, -z, 2, castsShadows);
}

// The first level's dim ambient light and lamps like its own, one every 130 along the
// long room so that each part of the floor lies within a lamp's reach (a light lights
// nothing past 125): a level without lights is drawn black. The lamp by the hero's start
// casts the shadows.
std::vector<LightingEntry> TutorialLights() {
  return {AmbientLightEntry(0.35f, 0.35f, 0.4f, 1.0f), Lamp(-40.0f, 320.0f, true), Lamp(40.0f, 190.0f, false),
          Lamp(-40.0f, 60.0f, false), Lamp(40.0f, -60.0f, false)};
}

// The bar the step's instruction text is drawn over, in white: dark wood with a light
// edge and nothing of its own inside, or its drawing would show through the text.
RgbaImage Bar(std::uint32_t width, std::uint32_t height) {
  RgbaImage image(width, height);
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  Fill(image, 0, 0, w, h, 200, 170, 110);
  Fill(image, 2, 2, w - 2, h - 2, 45, 32, 22);
  return image;
}

// The colonel who gives the instructions: a head over a uniform on a panel. The screen
// stands the portrait so far right that its right tenth would run off the screen, and so
// low that its bottom 9 pixels (at 768) would, so the panel leaves those parts clear.
RgbaImage Portrait(std::uint32_t size, bool speaking) {
  RgbaImage image(size, size);
  const int s = static_cast<int>(size);
  const int shown = s * 7 / 8;
  const int shownRows = s * 15 / 16;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      image.Set(x, y, 0, 0, 0, 0);
    }
  }
  Fill(image, 0, 0, shown, shownRows, 60, 50, 40);
  Fill(image, 2, 2, shown - 2, shownRows - 2, 230, 215, 180);
  const int middle = shown / 2;
  Fill(image, middle - s / 4, s * 5 / 8, middle + s / 4, shownRows - 2, 70, 90, 50);            // uniform
  Fill(image, middle - s / 8, s / 4, middle + s / 8, s * 9 / 16, 210, 160, 120);                // head
  Fill(image, middle - s / 8, s / 6, middle + s / 8, s / 4, 70, 90, 50);                        // cap
  Fill(image, middle - s / 16, s / 2 - (speaking ? 2 : 1), middle + s / 16, s / 2, 90, 30, 30); // mouth
  return image;
}

} // namespace

LevelGeometryFile SampleTutorialLevel() {
  // Long enough for the hero's start at z 300, the follow view behind it and the
  // retirees the steps make at z 200.
  struct Wall {
    const char* name;
    float minimum[3];
    float maximum[3];
  };
  const Wall walls[4] = {
      {"south", {-100, 0, -110}, {100, 40, -100}},
      {"east", {100, 0, -100}, {110, 40, kNorthWall}},
      {"north", {-100, 0, kNorthWall}, {100, 40, kNorthWall + 10.0f}},
      {"west", {-110, 0, -100}, {-100, 40, kNorthWall}},
  };
  LevelGeometryFile level;
  for (const Wall& wall : walls) {
    level.meshes.push_back(BoxStaticMeb(wall.name, wall.minimum, wall.maximum, "Textures/wall.png"));
  }
  level = WithSampleWallHeight(std::move(level));
  auto& placed = level.placements;
  // The line at the south end, away from where the steps place the hero and the
  // retirees.
  placed.push_back(PlacedAt(10, 0.0f, -50.0f));
  for (const float z : {-15.0f, -30.0f, -45.0f, -60.0f}) {
    placed.push_back(PlacedAt(22, -10.0f, z));
    placed.push_back(PlacedAt(22, 10.0f, z));
  }
  placed.push_back(PlacedAt(27, 0.0f, -5.0f));
  placed.push_back(PlacedAt(12, 0.0f, -4.0f));
  return level;
}

std::vector<AABBCollisionBox> SampleTutorialCollisionBoxes() {
  std::vector<AABBCollisionBox> boxes;
  for (const StaticMeb& wall : SampleTutorialLevel().meshes) {
    AABBCollisionBox box;
    for (int axis = 0; axis < 3; ++axis) {
      box.minimum[axis] = wall.vertices.front().position[axis];
      box.maximum[axis] = wall.vertices.back().position[axis];
    }
    boxes.push_back(box);
  }
  return boxes;
}

const std::vector<std::string>& SampleTutorialPictureNames() {
  static const std::vector<std::string> names = {
      "Tutorial/tutorialBar.png", "Tutorial/colonel1.png", "Tutorial/colonel2.png", "Tutorial/1stLine.png",
      "Tutorial/2ndLine1.png",    "Tutorial/2ndLine2.png", "Tutorial/2ndLine3.png", "Tutorial/2ndLine4.png",
      "Tutorial/3rdLine1.png",    "Tutorial/3rdLine2.png", "Tutorial/3rdLine3.png", "Tutorial/4thLine.png",
      "Tutorial/5thLine1.png",    "Tutorial/5thLine2.png", "Tutorial/5thLine3.png", "Tutorial/6thLine1.png",
      "Tutorial/6thLine2.png",    "Tutorial/7thLine.png",  "Tutorial/8thLine1.png", "Tutorial/8thLine2.png",
      "Tutorial/9thLine1.png",    "Tutorial/9thLine2.png", "Tutorial/10thLine.png"};
  return names;
}

const std::vector<std::string>& SampleTutorialPropNames() {
  static const std::vector<std::string> names = {"../resources/Levels/Level1/SM_Table_02.meb",
                                                 "../resources/Levels/Level1/Sm_Puddle_01Shape.meb",
                                                 "../resources/Levels/Level1/SM_ExposedWiring_0Shape1.meb",
                                                 "../resources/Levels/Level1/SM_RecordPlayer_0Shape1.meb"};
  return names;
}

bool WriteSampleTutorialTree(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path resources = root / "Resources";
  const std::filesystem::path level = resources / "Levels/Tutorial/A/Level.meb";
  if (!WriteBytes(level, WriteLevelGeometry(WithSampleGround(SampleTutorialLevel())), error) ||
      !WriteBytes(level.string() + ".AABBcollision", WriteAABBCollision(SampleTutorialCollisionBoxes()),
                  error) ||
      !WriteBytes(level.string() + ".lighting", WriteLighting(TutorialLights()), error)) {
    return false;
  }
  const std::vector<std::uint8_t> prop = WriteStaticMeb(PropMesh());
  for (const std::string& name : SampleTutorialPropNames()) {
    // "../resources/" from the working folder is <root>/Resources.
    if (!WriteBytes(resources / name.substr(std::string("../resources/").size()), prop, error)) {
      return false;
    }
  }
  const auto& pictures = SampleTutorialPictureNames();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string& name = pictures[i];
    const std::string label = name.substr(name.find('/') + 1, name.find('.') - name.find('/') - 1);
    const RgbaImage image = i == 0             ? Bar(256, 64)
                            : i == 1 || i == 2 ? Portrait(64, i == 2)
                                               : Panel(256, 64, label);
    if (!WriteBytes(resources / "Textures" / name, WritePng(image), error)) {
      return false;
    }
  }
  return true;
}

} // namespace tools
