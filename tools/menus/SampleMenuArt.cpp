#include "tools/menus/SampleMenuArt.h"

#include "tools/formats/JpgWriter.h"
#include "tools/formats/OutputFile.h"
#include "tools/formats/TgaWriter.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {
namespace {

constexpr int kCell = 48;
constexpr int kCellsPerRow = 10;
constexpr int kGlyphCount = 100;
// A glyph's quad shows 2 x size screen pixels for the cell's 48, and its advance is
// width x size / 40: one page pixel of advance is 40 / 24 width units.
constexpr float kWidthPerPixel = 40.0f / 24.0f;

struct Colour {
  std::uint8_t r, g, b, a;
};

void Fill(RgbaImage& image, int x0, int y0, int x1, int y1, Colour c) {
  for (int y = std::max(0, y0); y < std::min<int>(y1, static_cast<int>(image.height)); ++y) {
    for (int x = std::max(0, x0); x < std::min<int>(x1, static_cast<int>(image.width)); ++x) {
      image.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), c.r, c.g, c.b, c.a);
    }
  }
}

// The built-in face's quads for `text`, in its own pixels from (0, 0).
struct FaceQuad {
  float x0, y0, x1, y1;
};
std::vector<FaceQuad> FaceQuads(const std::string& text) {
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  std::vector<Vertex> vertices(text.size() * 300);
  std::string copy = text;
  unsigned char white[4] = {255, 255, 255, 255};
  const int quads = stb_easy_font_print(0, 0, copy.data(), white, vertices.data(),
                                        static_cast<int>(vertices.size() * sizeof(Vertex)));
  std::vector<FaceQuad> out;
  for (int q = 0; q < quads; ++q) {
    const Vertex* v = &vertices[static_cast<std::size_t>(q) * 4];
    out.push_back({v[0].x, v[0].y, v[2].x, v[2].y});
  }
  return out;
}

// Draws `text` in the face at (x, y), each face pixel `scale` pixels, leaning by `slant`
// pixels over 7 face pixels of height.
// `xScale` 0 draws the face's pixels square.
void DrawText(RgbaImage& image, const std::string& text, int x, int y, int scale, Colour c, int slant = 0,
              int xScale = 0) {
  const int across = xScale > 0 ? xScale : scale;
  for (const FaceQuad& q : FaceQuads(text)) {
    for (int fy = static_cast<int>(q.y0); fy < static_cast<int>(q.y1); ++fy) {
      const int lean = slant * (7 - fy) / 7;
      Fill(image, x + static_cast<int>(q.x0) * across + lean, y + fy * scale,
           x + static_cast<int>(q.x1) * across + lean, y + (fy + 1) * scale, c);
    }
  }
}

int TextWidth(const std::string& text) {
  std::string copy = text;
  return stb_easy_font_width(copy.data());
}

void DrawCentred(RgbaImage& image, const std::string& text, int centreX, int y, int scale, Colour c) {
  DrawText(image, text, centreX - TextWidth(text) * scale / 2, y, scale, c);
}

RgbaImage Solid(std::uint32_t w, std::uint32_t h, Colour c) {
  RgbaImage image(w, h);
  Fill(image, 0, 0, static_cast<int>(w), static_cast<int>(h), c);
  return image;
}

void Frame(RgbaImage& image, int inset, int thickness, Colour c) {
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  Fill(image, inset, inset, w - inset, inset + thickness, c);
  Fill(image, inset, h - inset - thickness, w - inset, h - inset, c);
  Fill(image, inset, inset, inset + thickness, h - inset, c);
  Fill(image, w - inset - thickness, inset, w - inset, h - inset, c);
}

// The game's logo: a pudding-yellow oval ringed in brown with the name across it, in
// the picture's upper third. The main menu stands the logo left of the middle, over
// the height where the room's far floor shows: drawn lower, it hid the wandering
// retirees there, and with the board over the right half, most of the room.
RgbaImage Logo() {
  constexpr float kCentreX = 255.5f;
  constexpr float kCentreY = 130.0f;
  constexpr float kHalfWidth = 240.0f;
  constexpr float kHalfHeight = 90.0f;
  constexpr float kRing = 22.0f;
  const auto inside = [](float dx, float dy, float a, float b) {
    return dx * dx / (a * a) + dy * dy / (b * b) < 1.0f;
  };
  RgbaImage image(512, 512);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const float dx = static_cast<float>(x) - kCentreX;
      const float dy = static_cast<float>(y) - kCentreY;
      if (inside(dx, dy, kHalfWidth - kRing, kHalfHeight - kRing)) {
        image.Set(x, y, 250, 214, 120, 255);
      } else if (inside(dx, dy, kHalfWidth, kHalfHeight)) {
        image.Set(x, y, 120, 70, 30, 255);
      }
    }
  }
  DrawCentred(image, "QUILLMERE!", 259, 112, 6, {60, 30, 10, 255});
  DrawCentred(image, "QUILLMERE!", 256, 108, 6, {200, 40, 30, 255});
  return image;
}

// A frame `thickness` wide just inside the rectangle from (x0, y0) to (x1, y1).
void FrameRect(RgbaImage& image, int x0, int y0, int x1, int y1, int thickness, Colour c) {
  Fill(image, x0, y0, x1, y0 + thickness, c);
  Fill(image, x0, y1 - thickness, x1, y1, c);
  Fill(image, x0, y0, x0 + thickness, y1, c);
  Fill(image, x1 - thickness, y0, x1, y1, c);
}

// Old brown paper with a darker edge, for the white and red menu rows to sit on. The
// level select stretches it wider, its left edge under the logo's right side: the paper
// starts a little in from the picture's left, nothing shown left of it, and its edge
// rings it from the outside in, so that no paper lies outside the edge.
RgbaImage Board() {
  constexpr int kWidth = 450;
  constexpr int kHeight = 512;
  constexpr int kLeftClear = 40;
  RgbaImage image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (x < kLeftClear) {
        image.Set(x, y, 0, 0, 0, 0);
        continue;
      }
      const int grain = ((x * 7 + y * 13) % 17) - 8;
      image.Set(x, y, static_cast<std::uint8_t>(128 + grain), static_cast<std::uint8_t>(92 + grain),
                static_cast<std::uint8_t>(58 + grain), 255);
    }
  }
  FrameRect(image, kLeftClear, 0, kWidth, kHeight, 12, {70, 45, 25, 255});
  return image;
}

// A frame of the old-film overlay, drawn multiplied over the scene: white, with a dark
// rim and a few scratches that move from frame to frame.
RgbaImage FilmFrame(int seed) {
  RgbaImage image(256, 275);
  for (int y = 0; y < 275; ++y) {
    for (int x = 0; x < 256; ++x) {
      const float dx = (static_cast<float>(x) - 128.0f) / 128.0f;
      const float dy = (static_cast<float>(y) - 137.0f) / 137.0f;
      const float rim = std::clamp(1.15f - 0.45f * (dx * dx + dy * dy), 0.0f, 1.0f);
      const auto v = static_cast<std::uint8_t>(255.0f * rim);
      image.Set(x, y, v, v, v, 255);
    }
  }
  for (int s = 0; s < 3; ++s) {
    const int x = (seed * 67 + s * 89) % 256;
    Fill(image, x, 0, x + 1, 275, {150, 150, 150, 255});
  }
  return image;
}

// An arrow whose tip is the middle of the picture's left edge, where the menus test
// what lies under the pointer.
RgbaImage Cursor() {
  RgbaImage image(64, 64);
  for (int y = 0; y < 30; ++y) {
    const int reach = y * 2 / 3 + 1;
    for (int x = 0; x <= reach; ++x) {
      const bool edge = x == 0 || x == reach || y == 29;
      const std::uint8_t v = edge ? 0 : 255;
      image.Set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(32 + y), v, v, v, 255);
    }
  }
  return image;
}

// The keys and buttons the hero and the play state answer, with what each does.
struct ControlLine {
  const char* keys;
  const char* action;
};
constexpr ControlLine kControlLines[] = {
    {"W / S", "walk ahead, walk back"},
    {"A / D", "step left, step right"},
    {"Mouse", "turn Rur, aim the gun"},
    {"Left button", "grab a retiree, then push it on"},
    {"Right button", "use the selected item"},
    {"  no item", "draw the gun, then fire it"},
    {"Q / E, wheel", "previous item, next item"},
    {"Space", "board the line onto the bus"},
    {"Tab", "the map of the room"},
    {"Escape / P", "pause"},
};

// The screen stretches this picture over the screen's width and a third more than its
// height from the top edge down, so only its upper three quarters are ever seen: the
// frame and every line stand in those.
RgbaImage Controls() {
  constexpr int kSize = 1024;
  constexpr int kShown = kSize * 3 / 4;
  constexpr int kInset = 24;
  constexpr int kScale = 3;
  constexpr int kLineStep = 52;
  const Colour gold{230, 200, 120, 255};
  RgbaImage image = Solid(kSize, kSize, {40, 40, 48, 230});
  FrameRect(image, kInset, kInset, kSize - kInset, kShown - kInset, 8, gold);
  DrawCentred(image, "CONTROLS", kSize / 2, 60, 7, gold);
  int keysWidth = 0;
  for (const ControlLine& line : kControlLines) {
    keysWidth = std::max(keysWidth, TextWidth(line.keys) * kScale);
  }
  constexpr int kKeysX = 96;
  const int actionX = kKeysX + keysWidth + 40;
  int y = 160;
  for (const ControlLine& line : kControlLines) {
    DrawText(image, line.keys, kKeysX, y, kScale, gold);
    DrawText(image, line.action, actionX, y, kScale, {240, 240, 240, 255});
    y += kLineStep;
  }
  DrawCentred(image, "Escape, Enter or Space to go back", kSize / 2, kShown - kInset - 60, kScale,
              {200, 200, 200, 255});
  return image;
}

// A framed picture with `title` across it, its top `titleTop` pixels down, or in the
// middle without one.
RgbaImage Titled(std::uint32_t w, std::uint32_t h, Colour ground, const std::string& title, int scale,
                 int titleTop = -1) {
  RgbaImage image = Solid(w, h, ground);
  Frame(image, 12, 6, {230, 200, 120, 255});
  const int top = titleTop >= 0 ? titleTop : static_cast<int>(h) / 2 - 4 * scale;
  DrawCentred(image, title, static_cast<int>(w) / 2, top, scale, {250, 240, 220, 255});
  return image;
}

// The options screen's background, stretched over the screen. The screen's rows fill it
// from a little over a quarter of the way down to near the bottom, so the title
// stands in the band above them. The screen writes its rows in black, so the whole
// sheet is paper, its frame and title in brown ink.
RgbaImage OptionsBackground() {
  constexpr std::uint32_t kWidth = 1024;
  constexpr std::uint32_t kHeight = 768;
  constexpr int kTitleTop = static_cast<int>(kHeight) * 9 / 100;
  RgbaImage image = Solid(kWidth, kHeight, {236, 226, 198, 255});
  Frame(image, 12, 6, {120, 90, 50, 255});
  DrawCentred(image, "OPTIONS", static_cast<int>(kWidth) / 2, kTitleTop, 8, {90, 60, 40, 255});
  return image;
}

// The pause menu's picture, 600 across and high round the middle of the screen. Its
// rows, and the question that replaces them, fill it from a little under half way
// down, so the title stands in the band above them.
RgbaImage PauseBackground() {
  constexpr std::uint32_t kSize = 600;
  constexpr int kTitleTop = static_cast<int>(kSize) * 12 / 100;
  return Titled(kSize, kSize, {90, 60, 40, 240}, "PAUSED", 6, kTitleTop);
}

// The item shop's board, stretched over the scene. The shelf and its hit areas fill the
// middle of the screen and the checkout its lower right; the money and the selected
// item's text are drawn turned across the upper right, in black, so a sheet of paper
// stands there under them, running off the right edge as the longest of them do; the
// HUD's item panel stays in the upper left; so the title stands in the lower left corner.
RgbaImage ItemShopBoard() {
  constexpr std::uint32_t kWidth = 1024;
  constexpr std::uint32_t kHeight = 768;
  RgbaImage image = Titled(kWidth, kHeight, {0, 0, 0, 0}, "", 8);
  constexpr int kSheetLeft = 556;
  constexpr int kSheetTop = 56;
  constexpr int kSheetBottom = 356;
  constexpr int kEdge = 4;
  constexpr Colour kEdgeColour{120, 90, 50, 255};
  Fill(image, kSheetLeft, kSheetTop, kWidth, kSheetBottom, {236, 226, 198, 255});
  Fill(image, kSheetLeft, kSheetTop, kWidth, kSheetTop + kEdge, kEdgeColour);
  Fill(image, kSheetLeft, kSheetBottom - kEdge, kWidth, kSheetBottom, kEdgeColour);
  Fill(image, kSheetLeft, kSheetTop, kSheetLeft + kEdge, kSheetBottom, kEdgeColour);
  const std::uint8_t* const title = kItemShopTitleColour;
  DrawCentred(image, "ITEM SHOP", static_cast<int>(kWidth) / 4, static_cast<int>(kHeight) * 88 / 100, 8,
              {title[0], title[1], title[2], title[3]});
  return image;
}

// The dimmed background of the wave-fail screen, stretched as wide as the screen and a
// third taller round its middle: its frame stands in the middle three quarters of its
// height, the part on the screen.
RgbaImage WaveFailBackground() {
  constexpr int kSize = 1024;
  constexpr int kHidden = kSize / 8;
  RgbaImage image = Solid(kSize, kSize, {40, 16, 16, 200});
  FrameRect(image, 12, kHidden + 12, kSize - 12, kSize - kHidden - 12, 6, {230, 200, 120, 255});
  return image;
}

// The wave-fail screen's picture, a square round the middle of the screen a little
// above it. Its three rows fill it from a little under half way down, so the title
// stands in the band above them.
RgbaImage WaveFailPicture() {
  constexpr std::uint32_t kSize = 512;
  constexpr int kTitleTop = static_cast<int>(kSize) * 14 / 100;
  return Titled(kSize, kSize, {90, 24, 24, 240}, "WAVE FAILED", 6, kTitleTop);
}

} // namespace

SampleFont MakeSampleFont(int scale, int slant, int gap, int widthScale) {
  const int across = widthScale > 0 ? widthScale : scale;
  SampleFont font;
  font.file.baseCharacter = 32;
  font.file.widths.fill(0);
  for (int n = 0; n < kGlyphCount; ++n) {
    // Codes past 126 have no face glyph; held as an int, they never turn negative.
    const int code = 32 + n;
    const std::string text(1, static_cast<char>(code));
    const int cellX = (n % kCellsPerRow) * kCell;
    const int cellY = (n / kCellsPerRow) * kCell;
    if (code < 127) {
      DrawText(font.page, text, cellX + 2, cellY + 4, scale, {255, 255, 255, 255}, slant, across);
    }
    // The face's advance holds one pixel of gap after the glyph.
    const int advance = (code < 127 ? TextWidth(text) - 1 + gap : 6) * across;
    font.file.widths[static_cast<std::size_t>(32 + n)] =
        static_cast<std::uint8_t>(std::min(255.0f, std::round(static_cast<float>(advance) * kWidthPerPixel)));
  }
  return font;
}

bool WriteSampleMenuArt(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path textures = root / "Resources/Textures";
  const std::filesystem::path fonts = root / "Resources/Fonts";
  std::error_code ec;
  for (const auto& dir : {textures, textures / "ItemShopTextures", fonts}) {
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      error = "cannot create " + dir.string() + ": " + ec.message();
      return false;
    }
  }
  struct Picture {
    const char* name;
    RgbaImage image;
  };
  const Picture pictures[] = {
      {"QMR_logo.png", Logo()},
      {"genericBoardPaper.png", Board()},
      {"ScreenEffect_0.png", FilmFrame(0)},
      {"ScreenEffect_1.png", FilmFrame(1)},
      {"ScreenEffect_2.png", FilmFrame(2)},
      {"ScreenEffect_3.png", FilmFrame(3)},
      {"MouseCursor.png", Cursor()},
      {"QMR_Controls_BG.png", Controls()},
      {"PauseMenu.png", PauseBackground()},
      {"#zv.png", Titled(1024, 1024, {20, 20, 28, 255}, "QUILLMERE!", 12)},
      {"Logo_Audio.png", Titled(1024, 1024, {10, 30, 40, 255}, "SOUND", 12)},
      // The screens between waves.
      {"#ZV_2D_WavePassScreen_PH.png", Titled(1024, 768, {30, 70, 40, 230}, "WAVE PASSED", 10)},
      {"#ZV_2D_WaveFail.png", WaveFailBackground()},
      {"waveFail.png", WaveFailPicture()},
      {"#ZV_2D_WinScreen_PH.png", Titled(1024, 768, {40, 40, 90, 230}, "LEVEL WON", 10)},
      // The item shop's board over the scene, its hit areas (never shown) and its checkout.
      {"ItemShopTextures/ItemShop_board.png", ItemShopBoard()},
      {"ItemShopTextures/duct tape.png", Solid(64, 64, {255, 255, 255, 80})},
      {"ItemShopTextures/whistle.png", Solid(64, 64, {255, 255, 255, 80})},
      {"ItemShopTextures/drink select.png", Solid(64, 64, {255, 255, 255, 80})},
      {"ItemShopTextures/CheckOut_Select.png", Titled(350, 244, {90, 60, 40, 240}, "CHECKOUT", 4)},
  };
  for (const Picture& p : pictures) {
    if (!WritePngFile(textures / p.name, p.image, error)) {
      return false;
    }
  }
  if (!WriteTgaFile(textures / "QMR_Options_BG.tga", OptionsBackground(), error)) {
    return false;
  }
  // The options screen's slider bar and knob, the studio's logo that opens the splash
  // sequence and the picture of the first level's win cut-scene (the JPEGs the game loads).
  RgbaImage sliderBar = Solid(192, 32, {0, 0, 0, 0});
  Fill(sliderBar, 4, 12, 188, 20, {70, 45, 25, 255});
  RgbaImage knob = Solid(8, 32, {200, 40, 30, 255});
  Frame(knob, 0, 1, {60, 30, 10, 255});
  if (!WriteTgaFile(textures / "#zv_2D_SliderBar_PH.tga", sliderBar, error) ||
      !WriteTgaFile(textures / "#zv_2D_Slider_PH.tga", knob, error) ||
      !WriteJpgFile(textures / "VRHlogo.jpg", Titled(1024, 768, {30, 24, 20, 255}, "A STUDIO PICTURE", 8),
                    error) ||
      !WriteJpgFile(textures / "DovrendaleMobile.jpg",
                    Titled(1024, 768, {20, 40, 60, 255}, "ON TO THE NEXT TOWN", 6), error)) {
    return false;
  }
  struct FontFile {
    const char* name;
    int scale;
    int slant;
    int gap;
    int widthScale;
  };
  // The options screen's face has no gap of its own: the screen adds 7 pixels between
  // glyphs, and with the face's gap on top its longest label ran into its value column
  // and the longest filter name into the frame. The rows' face is condensed: the credits
  // centre a line by 11 pixels a character, so at the rows' size of 30 and spacing of 7
  // its glyphs advance 15 pixels (with square pixels, 22.5, and the sample credits' long
  // lines ran off the right of the screen).
  for (const FontFile& f :
       {FontFile{"Whiskey-Town-Sober", 3, 3, 1, 2}, FontFile{"Duality-Regular", 3, 0, 0, 0}}) {
    const SampleFont font = MakeSampleFont(f.scale, f.slant, f.gap, f.widthScale);
    if (!WriteOutputFile(fonts / (std::string(f.name) + ".bff"), WriteBff(font.file), error) ||
        !WriteTgaFile(fonts / (std::string(f.name) + ".tga"), font.page, error)) {
      return false;
    }
  }
  return true;
}

} // namespace tools
