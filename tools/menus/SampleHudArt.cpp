#include "tools/menus/SampleHudArt.h"

#include "tools/formats/PngWriter.h"
#include "tools/formats/TgaWriter.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace tools {
namespace {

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

RgbaImage Solid(std::uint32_t w, std::uint32_t h, Colour c) {
  RgbaImage image(w, h);
  Fill(image, 0, 0, static_cast<int>(w), static_cast<int>(h), c);
  return image;
}

void Border(RgbaImage& image, int thickness, Colour c) {
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  Fill(image, 0, 0, w, thickness, c);
  Fill(image, 0, h - thickness, w, h, c);
  Fill(image, 0, 0, thickness, h, c);
  Fill(image, w - thickness, 0, w, h, c);
}

// `text` in the built-in face, each face pixel `scale` pixels, its top left corner at
// (x0, y0).
void Write(RgbaImage& image, const std::string& text, int scale, Colour c, int x0, int y0) {
  struct Vertex {
    float x, y, z;
    unsigned char colour[4];
  };
  std::vector<Vertex> vertices(text.size() * 300 + 4);
  std::string copy = text;
  unsigned char white[4] = {255, 255, 255, 255};
  const int quads = stb_easy_font_print(0, 0, copy.data(), white, vertices.data(),
                                        static_cast<int>(vertices.size() * sizeof(Vertex)));
  for (int q = 0; q < quads; ++q) {
    const Vertex* v = &vertices[static_cast<std::size_t>(q) * 4];
    Fill(image, x0 + static_cast<int>(v[0].x) * scale, y0 + static_cast<int>(v[0].y) * scale,
         x0 + static_cast<int>(v[2].x) * scale, y0 + static_cast<int>(v[2].y) * scale, c);
  }
}

// `text` centred on the picture, `dy` pixels below its middle.
void Label(RgbaImage& image, const std::string& text, int scale, Colour c, int dy = 0) {
  std::string copy = text;
  const int width = stb_easy_font_width(copy.data()) * scale;
  Write(image, text, scale, c, (static_cast<int>(image.width) - width) / 2,
        (static_cast<int>(image.height) - 7 * scale) / 2 + dy);
}

RgbaImage Sign(std::uint32_t size, Colour ground, const std::string& text, int scale, int dy = 0) {
  RgbaImage image = Solid(size, size, {0, 0, 0, 0});
  const int inset = static_cast<int>(size) / 8;
  Fill(image, inset, inset * 2, static_cast<int>(size) - inset, static_cast<int>(size) - inset * 2, ground);
  Label(image, text, scale, {250, 240, 220, 255}, dy);
  return image;
}

RgbaImage Disc(std::uint32_t size, Colour inner, Colour rim) {
  RgbaImage image(size, size);
  const float centre = (static_cast<float>(size) - 1.0f) / 2.0f;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const float d = std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre) / centre;
      if (d < 0.8f) {
        image.Set(x, y, inner.r, inner.g, inner.b, inner.a);
      } else if (d < 1.0f) {
        image.Set(x, y, rim.r, rim.g, rim.b, rim.a);
      }
    }
  }
  return image;
}

// Frame n of 16 of the gun's reload ring: the first n + 1 sixteenths lit.
RgbaImage GunBarFrame(int n) {
  constexpr std::uint32_t kSize = 64;
  RgbaImage image(kSize, kSize);
  const float centre = (kSize - 1) / 2.0f;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      const float dx = static_cast<float>(x) - centre;
      const float dy = static_cast<float>(y) - centre;
      const float d = std::hypot(dx, dy) / centre;
      if (d < 0.75f || d > 1.0f) {
        continue;
      }
      const float turn = std::fmod(std::atan2(dx, -dy) / 6.2831853f + 1.0f, 1.0f);
      if (static_cast<int>(turn * 16.0f) == n) {
        image.Set(x, y, 240, 200, 60, 255);
      }
    }
  }
  return image;
}

RgbaImage Ring(std::uint32_t size, Colour c) {
  RgbaImage image(size, size);
  const float centre = (static_cast<float>(size) - 1.0f) / 2.0f;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const float d = std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre) / centre;
      if (d > 0.55f && d < 1.0f) {
        image.Set(x, y, c.r, c.g, c.b, c.a);
      }
    }
  }
  return image;
}

constexpr Colour kPanelGround{110, 78, 48, 235};
constexpr Colour kPanelBorder{60, 40, 22, 255};
constexpr Colour kCaption{240, 225, 190, 255};

RgbaImage Panel(std::uint32_t w, std::uint32_t h, const std::string& title) {
  RgbaImage image = Solid(w, h, kPanelGround);
  Border(image, 4, kPanelBorder);
  Label(image, title, 2, kCaption);
  return image;
}

// A panel whose caption stands at (x, y) of the picture, in the corner the HUD leaves
// free of what it draws over the panel.
RgbaImage Panel(std::uint32_t w, std::uint32_t h, const std::string& caption, int scale, int x, int y) {
  RgbaImage image = Solid(w, h, kPanelGround);
  Border(image, 4, kPanelBorder);
  Write(image, caption, scale, kCaption, x, y);
  return image;
}

// The same in the top `shown` rows of a w x h picture, nothing below them.
RgbaImage ShortPanel(std::uint32_t w, std::uint32_t h, std::uint32_t shown, const std::string& caption,
                     int scale, int x, int y) {
  const RgbaImage panel = Panel(w, shown, caption, scale, x, y);
  RgbaImage image = Solid(w, h, {0, 0, 0, 0});
  for (std::uint32_t row = 0; row < shown; ++row) {
    for (std::uint32_t column = 0; column < w; ++column) {
      const std::uint8_t* const p = &panel.pixels[(row * w + column) * 4];
      image.Set(column, row, p[0], p[1], p[2], p[3]);
    }
  }
  return image;
}

RgbaImage Icon(Colour c, const std::string& letter) {
  RgbaImage image = Disc(32, c, {40, 30, 20, 255});
  Label(image, letter, 2, {255, 255, 255, 255});
  return image;
}

RgbaImage Bar(Colour c) {
  RgbaImage image = Solid(130, 25, c);
  Border(image, 2, {30, 30, 30, 255});
  return image;
}

struct Picture {
  std::string name;
  RgbaImage image;
};

std::vector<Picture> HudPictures() {
  std::vector<Picture> out;
  // The board and its level and wave numbers are drawn on one spot as one sign: the
  // level above, the word to the left of the middle, the wave number to its right.
  out.push_back({"wave.png", Sign(256, {120, 80, 40, 255}, "WAVE  ", 5, 14)});
  for (int i = 1; i <= 4; ++i) {
    out.push_back(
        {"W" + std::to_string(i) + ".png", Sign(256, {0, 0, 0, 0}, "     " + std::to_string(i), 5, 14)});
  }
  for (int i = 1; i <= 2; ++i) {
    out.push_back(
        {"L" + std::to_string(i) + ".png", Sign(256, {0, 0, 0, 0}, "LEVEL " + std::to_string(i), 4, -34)});
  }
  for (int n = 0; n < 16; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "HudImages/HUDGunBar%02d.png", n + 1);
    out.push_back({name, GunBarFrame(n)});
  }
  const char* const layers[] = {"space", "sky", "buildings", "bus", "earth", "core"};
  const Colour layerColours[] = {{10, 10, 40, 255},   {80, 140, 220, 200}, {90, 90, 100, 220},
                                 {230, 190, 40, 255}, {60, 140, 70, 230},  {220, 90, 30, 255}};
  for (int i = 0; i < 6; ++i) {
    out.push_back({std::string("transition/layers/") + layers[i] + ".png",
                   Ring(256u - 32u * static_cast<std::uint32_t>(i), layerColours[i])});
  }
  out.push_back({"woodnpaper2.png", Panel(64, 64, "")});
  // The score panel is shown twice its size: the score's digits fill its top, the wave's
  // time bar and the saved count stand right of its left quarter, and the lost count
  // below them, so the panel reaches down under the lost count, which stays on screen
  // while the line panel is out; the line panel slides in over that foot. The caption
  // goes left of the bar.
  out.push_back({"HudImages/HUDUpperRight.png", ShortPanel(128, 128, 112, "SCORE", 1, 7, 45)});
  // The line panel is shown about twice its size: its top right slides in under the lost
  // count and the markers stand in two columns at its right; the caption goes to the
  // left, beside them.
  out.push_back({"#ZV _2D_LineList_PH.png", Panel(180, 164, "LINE", 2, 26, 75)});
  out.push_back({"#ZV _2D_LineMarker_PH.png", Disc(32, {240, 200, 60, 255}, {60, 40, 10, 255})});
  out.push_back({"HudImages/HUDUpperLeft.png", Panel(216, 88, "ITEMS")});
  out.push_back({"HudImages/HudGun.png", Icon({200, 180, 120, 255}, "G")});
  out.push_back({"HudImages/HudWhistle.png", Icon({180, 180, 200, 255}, "W")});
  out.push_back({"HudImages/HudDrink.png", Icon({200, 40, 40, 255}, "D")});
  out.push_back({"HudImages/HudLaser.png", Icon({220, 30, 120, 255}, "L")});
  out.push_back({"HudImages/HudSlot.png", Icon({230, 190, 30, 255}, "S")});
  out.push_back({"HudImages/HudSombrero.png", Icon({60, 160, 60, 255}, "H")});
  out.push_back({"HudImages/HudPortrait.png", Disc(128, {250, 214, 120, 255}, {120, 70, 30, 255})});
  out.push_back({"TutorialTransitionBack.png", Solid(64, 64, {250, 214, 120, 255})});
  out.push_back({"BlackBackground.png", Solid(16, 16, {0, 0, 0, 255})});
  out.push_back({"Markers/Rur_TopDown.png", Disc(64, {60, 120, 220, 255}, {20, 40, 90, 255})});
  return out;
}

struct TgaPicture {
  const char* name;
  Colour colour;
};
constexpr TgaPicture kBars[] = {{"#zv_2D_GreenPatienceBar_PH.tga", {60, 200, 60, 255}},
                                {"#zv_2D_YellowPatienceBar_PH.tga", {230, 210, 40, 255}},
                                {"#zv_2D_RedPatienceBar_PH.tga", {220, 40, 30, 255}}};

} // namespace

std::vector<std::string> SampleHudPictureNames() {
  std::vector<std::string> names;
  for (const Picture& p : HudPictures()) {
    names.push_back(p.name);
  }
  for (const TgaPicture& bar : kBars) {
    names.push_back(bar.name);
  }
  return names;
}

bool WriteSampleHudArt(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path textures = root / "Resources/Textures";
  for (const Picture& p : HudPictures()) {
    const std::filesystem::path path = textures / p.name;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      error = "cannot create " + path.parent_path().string() + ": " + ec.message();
      return false;
    }
    if (!WritePngFile(path, p.image, error)) {
      return false;
    }
  }
  for (const TgaPicture& bar : kBars) {
    if (!WriteTgaFile(textures / bar.name, Bar(bar.colour), error)) {
      return false;
    }
  }
  return true;
}

} // namespace tools
