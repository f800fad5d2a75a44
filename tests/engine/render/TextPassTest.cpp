#include "engine/render/CBitTextRecord.h"
#include "engine/render/CTextRenderer.h"

#include "engine/base/FileNotice.h"
#include "support/engine/RendererFixture.h"
#include "tools/formats/BffWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

namespace quill::test {
namespace {

using Floats = std::vector<float>;

// A font whose widths are easy to add up: 'a' 40, 'b' 20, 'c' 10, '|' 0, every other
// character 8; the codes 128 and 131 (glyphs 96 and 99) 30 and 50.
class TextPassTest : public RendererTest {
protected:
  TextPassTest() {
    tools::Bff bff = tools::SampleBff();
    bff.widths.fill(8);
    bff.widths['a'] = 40;
    bff.widths['b'] = 20;
    bff.widths['c'] = 10;
    bff.widths['|'] = 0;
    bff.widths[128] = 30;
    bff.widths[131] = 50;
    dir_.Write("resources/fonts/plain.bff", AsText(tools::WriteBff(bff)));
    dir_.Write("resources/fonts/page.tga", TinyTga());
    font = video.LoadFont("../resources/fonts/plain.bff", "../resources/fonts/page.tga");
    renderer.SetBrightness(0.6f);
  }

  CBitTextRecord& AddText(std::uint32_t id, const char* text, std::uint8_t layer = 0) {
    auto& record = texts_.emplace_back(std::make_unique<CBitTextRecord>());
    record->font = font;
    // A text of kMaxText characters fills the record with no terminator, as some tests want.
    std::memcpy(record->text, text, std::min(std::strlen(text), sizeof record->text));
    record->x = 0.25f;
    record->y = 0.5f;
    record->xOffset = 3;
    record->yOffset = 4;
    record->size = 20;
    record->spacing = 2;
    record->tint[0] = 1.0f;
    record->tint[1] = 0.5f;
    record->tint[2] = 0.25f;
    record->tint[3] = 0.75f;
    record->visible = 1;
    record->layer = layer;
    textMap[id] = record.get();
    return *record;
  }

  // The glyph draws of one layer's call, as "<glyph> at (<x>, <y>)": the glyph by the
  // character it stands for, the place by the translation of its quad in pixels from
  // the screen's centre.
  std::vector<std::string> Glyphs(std::uint8_t layer) {
    video.FrameLists().CopyTextMap(textMap);
    device->ClearRecords();
    device->BeginScene();
    renderer.Text().DrawTexts(layer);
    device->EndScene();
    std::vector<std::string> out;
    for (const auto& draw : device->Draws()) {
      out.push_back(Glyph(draw));
    }
    return out;
  }
  std::string Glyph(const plat::gfx::DrawRecord& draw) const {
    std::string name = "?";
    for (std::size_t g = 0; g < CTextRenderer::kGlyphCount; ++g) {
      if (BufferId(renderer.Text().GlyphVertices(g)) == draw.vertexBufferId) {
        const auto code = static_cast<unsigned>(g + 32);
        char text[16];
        std::snprintf(text, sizeof text, code < 127 ? "%c" : "#%u", code);
        name = text;
      }
    }
    const Floats& wvp = draw.effect.values.at("gWVP");
    char text[64];
    std::snprintf(text, sizeof text, " at (%g, %g)", std::round(wvp[12] * 512.0 * 100) / 100,
                  std::round(wvp[13] * 384.0 * 100) / 100);
    return name + text;
  }
  static std::uint32_t BufferId(plat::gfx::GfxVertexBuffer* buffer) {
    auto* headless = dynamic_cast<plat::gfx::HeadlessResource*>(buffer);
    return headless != nullptr ? headless->Id() : 0;
  }

  std::int32_t font = -1;
  std::vector<std::unique_ptr<CBitTextRecord>> texts_;
};

TEST_F(TextPassTest, ALineBreakStartsASecondLineBelowTheFirst) {
  AddText(1, "ab\nc");
  // Glyph size 20: a quad reaches 24 pixels (20 * 48 / 40) from its corner. The
  // anchor (0.25, 0.5) of 1024 x 768 with the offsets (3, 4) puts the first glyph at
  // 256 - 512 + 24 + 3 = -229 and 384 - 384 + 24 - 4 = 20; 'a' advances by its width
  // 40 scaled by 20 / 40, plus the spacing 2; the break moves down by 1.4 x 20.
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"a at (-229, 20)", "b at (-207, 20)", "c at (-229, -8)"}));

  const auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 3u);
  const auto& first = draws[0];
  const auto& v = first.effect.values;
  // Scaled by the size, placed on the screen's orthographic projection.
  const Floats expected = {
      20.0f * 2 / 1024, 0, 0, 0, 0, 20.0f * 2 / 768, 0, 0, 0, 0, 0, 0, -229.0f * 2 / 1024,
      20.0f * 2 / 768,  0, 1};
  ASSERT_EQ(v.at("gWVP").size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(v.at("gWVP")[i], expected[i]) << "gWVP[" << i << "]";
  }
  EXPECT_EQ(v.at("brightness"), Floats{1.0f});
  EXPECT_EQ(v.at("gamma"), Floats{0.6f});
  EXPECT_EQ(v.at("tint"), (Floats{1.0f, 0.5f, 0.25f, 0.75f}));
  const CFontRecord* record = video.GetFont(font);
  EXPECT_EQ(first.effect.textures.at("rur1").surfaceId,
            IdOf(static_cast<plat::gfx::GfxTexture*>(video.GetResourceObject(record->textureIndex))));
  EXPECT_EQ(FileName(first.effect.effect), "BitmapFontShader.fx");
  EXPECT_EQ(first.effect.technique, "Basic");
  EXPECT_EQ(first.stride, CTextRenderer::kGlyphStride);
  EXPECT_EQ(first.primitiveCount, 2u);
  EXPECT_EQ(first.numVertices, 4u);
  EXPECT_EQ(first.State(plat::gfx::RenderState::CullMode), plat::gfx::RenderValue(plat::gfx::Cull::None));
}

// A text that asks for a shadow is drawn first in black at four fifths of its own
// opacity, a fifteenth of its size down and right (one pixel at 20, two at 30), then as
// itself; the one beside it, which does not ask, is drawn once.
TEST_F(TextPassTest, AShadowedTextDrawsADarkCopyDownAndRightUnderItself) {
  AddText(1, "ab").shadow = 1;
  CBitTextRecord& large = AddText(2, "c");
  large.shadow = 1;
  large.size = 30;
  large.xOffset = 300;
  AddText(3, "c").yOffset = 100;
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"a at (-228, 19)", "b at (-206, 19)", "a at (-229, 20)",
                                                 "b at (-207, 20)", "c at (82, 30)", "c at (80, 32)",
                                                 "c at (-229, -76)"}));
  const auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 7u);
  for (const std::size_t shadow : {0u, 1u, 4u}) {
    EXPECT_EQ(draws[shadow].effect.values.at("tint"), (Floats{0.0f, 0.0f, 0.0f, 0.6f})) << "draw " << shadow;
  }
  for (const std::size_t text : {2u, 3u, 5u, 6u}) {
    EXPECT_EQ(draws[text].effect.values.at("tint"), (Floats{1.0f, 0.5f, 0.25f, 0.75f})) << "draw " << text;
  }
}

TEST_F(TextPassTest, AGlyphOfWidthZeroStillDrawsAndTheNextFollowsAfterTheSpacing) {
  AddText(1, "|a");
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"| at (-229, 20)", "a at (-227, 20)"}));
}

TEST_F(TextPassTest, OnlyTheVisibleTextsOfTheLayerDrawInKeyOrder) {
  AddText(7, "b", 2);
  AddText(3, "a", 2).xOffset = 100;
  AddText(5, "c", 1);
  AddText(4, "c", 2).visible = 0;
  EXPECT_EQ(Glyphs(2), (std::vector<std::string>{"a at (-132, 20)", "b at (-229, 20)"}));
  EXPECT_EQ(Glyphs(1), (std::vector<std::string>{"c at (-229, 20)"}));
  EXPECT_TRUE(Glyphs(0).empty());
}

TEST_F(TextPassTest, AnEmptyTextDrawsNothing) {
  AddText(1, "");
  EXPECT_TRUE(Glyphs(0).empty());
}

TEST_F(TextPassTest, ACharacterWithoutAGlyphDrawsNothingAndAdvancesByTheSpacing) {
  // 1 and 31 are below the glyphs, 132 and 255 past them.
  AddText(1, "a\x01\x1F"
             "b\x84\xFF"
             "c");
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"a at (-229, 20)", "b at (-203, 20)", "c at (-187, 20)"}));
}

TEST_F(TextPassTest, CodesFrom128AreTheLastGlyphsNotNegativeIndices) {
  AddText(1, "\x80\x83\x80");
  // 128 is glyph 96, 131 glyph 99; widths 30 and 50 scaled by a half, plus the spacing.
  EXPECT_EQ(Glyphs(0),
            (std::vector<std::string>{"#128 at (-229, 20)", "#131 at (-212, 20)", "#128 at (-185, 20)"}));
}

TEST_F(TextPassTest, AFullTextWithoutATerminatorDrawsItsHundredCharacters) {
  CBitTextRecord& text = AddText(1, "");
  std::memset(text.text, 'c', CBitTextRecord::kMaxText);
  const auto glyphs = Glyphs(0);
  ASSERT_EQ(glyphs.size(), CBitTextRecord::kMaxText);
  // Each 'c' advances by 10 / 2 + 2.
  EXPECT_EQ(glyphs.back(), "c at (464, 20)");
}

TEST_F(TextPassTest, ATextWhoseFontIsNotLoadedIsLeftOut) {
  AddText(1, "a").font = -1;
  AddText(2, "a").font = 5;
  AddText(3, "b");
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"b at (-229, 20)"}));
}

// A font whose page picture is missing, or is no picture, would draw each glyph as its
// quad filled with the tint: a row of blocks. Its texts are left out, and the file is
// said; a text in a font with its page draws as ever.
TEST_F(TextPassTest, ATextWhosePageDidNotLoadIsLeftOutAndThePageIsSaid) {
  ClearNotedUnusableFiles();
  dir_.Write("resources/fonts/other.bff", AsText(tools::WriteBff(tools::SampleBff())));
  dir_.Write("resources/fonts/broken.bff", AsText(tools::WriteBff(tools::SampleBff())));
  dir_.Write("resources/fonts/broken.tga", "not a picture");
  AddText(1, "ab").font = video.LoadFont("../resources/fonts/other.bff", "../resources/fonts/missing.tga");
  AddText(2, "ab").font = video.LoadFont("../resources/fonts/broken.bff", "../resources/fonts/broken.tga");
  AddText(3, "c");
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"c at (-229, 20)"}));
  const std::vector<std::string> notes = NotedUnusableFiles();
  ASSERT_EQ(notes.size(), 2u) << ::testing::PrintToString(notes);
  EXPECT_EQ(notes[0].rfind("quillmere: ../resources/fonts/missing.tga: no such file", 0), 0u) << notes[0];
  EXPECT_EQ(notes[1].rfind("quillmere: ../resources/fonts/broken.tga: not a PNG", 0), 0u) << notes[1];
  ClearNotedUnusableFiles();
}

// Fonts made from another first character than the space: the page's first cell and the
// first width are that character's, and each code of a text is read from there.
struct FontBaseCase {
  const char* name;
  std::int8_t base;
};
void PrintTo(const FontBaseCase& c, std::ostream* out) {
  *out << c.name;
}

class FontBaseTest : public TextPassTest, public ::testing::WithParamInterface<FontBaseCase> {};

TEST_P(FontBaseTest, EachCodeDrawsItsOwnCellAndAdvancesByItsOwnWidth) {
  const std::int8_t base = GetParam().base;
  tools::Bff bff = tools::SampleBff(); // widths (code % 50) + 1
  bff.baseCharacter = base;
  const std::string file = "resources/fonts/base" + std::to_string(base) + ".bff";
  dir_.Write(file, AsText(tools::WriteBff(bff)));
  AddText(1, "AB!").font = video.LoadFont("../" + file, "../resources/fonts/page.tga");
  video.FrameLists().CopyTextMap(textMap);
  device->ClearRecords();
  device->BeginScene();
  renderer.Text().DrawTexts(0);
  device->EndScene();
  const auto draws = device->Draws();
  // '!' (33) has a glyph only in fonts from 33 down.
  const std::vector<unsigned char> codes =
      base <= '!' ? std::vector<unsigned char>{'A', 'B', '!'} : std::vector<unsigned char>{'A', 'B'};
  ASSERT_EQ(draws.size(), codes.size());
  float x = -229.0f;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(std::string(1, static_cast<char>(codes[i])));
    EXPECT_EQ(draws[i].vertexBufferId,
              BufferId(renderer.Text().GlyphVertices(static_cast<std::size_t>(codes[i] - base))));
    EXPECT_FLOAT_EQ(draws[i].effect.values.at("gWVP")[12] * 512.0f, x);
    // The size 20 halves the widths; the spacing is 2.
    x += 2.0f + static_cast<float>(codes[i] % 50 + 1) / 2.0f;
  }
}

INSTANTIATE_TEST_SUITE_P(TextPass, FontBaseTest,
                         ::testing::Values(FontBaseCase{"Space", 32}, FontBaseCase{"Exclamation", 33},
                                           FontBaseCase{"Zero", 0}, FontBaseCase{"DigitZero", 48}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextPassTest, AGlyphWhoseBufferFailedIsLeftOutAndTheTextGoesOn) {
  plat::ClearRecordedMessageBoxes();
  device->FailNext(plat::gfx::GfxCall::CreateVertexBuffer, plat::gfx::GfxResult::OutOfVideoMemory);
  renderer.Text().CreateGlyphQuads();
  EXPECT_EQ(renderer.Text().GlyphVertices(0), nullptr);
  EXPECT_NE(renderer.Text().GlyphVertices(1), nullptr);
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, "D3D Error");
  AddText(1, "a a");
  // The space (glyph 0, width 8) is not drawn but still advances.
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"a at (-229, 20)", "a at (-201, 20)"}));
}

TEST_F(TextPassTest, ATurnedTextTurnsAboutTheScreensCentre) {
  AddText(1, "a").angle = std::numbers::pi_v<float> / 2;
  // (-229, 20) a quarter turn about the centre.
  EXPECT_EQ(Glyphs(0), (std::vector<std::string>{"a at (-20, -229)"}));
}

TEST_F(TextPassTest, TextsLieOverTheSpritesOfTheirLayerAndUnderTheNextLayer) {
  AddSprite(1, 3);
  AddText(2, "a", 3);
  AddText(3, "b", 1);
  std::vector<std::string> order;
  for (const auto& draw : Frame()) {
    const std::string file = FileName(draw.effect.effect);
    if (file == "2DTexture.fx") {
      order.push_back("sprite");
    } else if (file == "BitmapFontShader.fx") {
      order.push_back(Glyph(draw).substr(0, 1));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"b", "sprite", "a"}));
}

TEST_F(TextPassTest, EachGlyphSamplesFortySevenPixelsOfItsCell) {
  const auto read = [](auto* buffer, std::size_t bytes) {
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data), plat::gfx::GfxResult::Ok);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + bytes);
    buffer->Unlock();
    return out;
  };
  // Glyph 57 ('Y'): row 5, column 7.
  const auto bytes = read(renderer.Text().GlyphVertices(57), 80);
  Floats vertices(20);
  std::memcpy(vertices.data(), bytes.data(), 80);
  const float left = 7 * 48 / 512.0f;
  const float right = (7 * 48 + 47) / 512.0f;
  const float top = 5 * 48 / 512.0f;
  const float bottom = (5 * 48 + 47) / 512.0f;
  EXPECT_EQ(vertices, (Floats{-1, 1,  0, left,  top,    1,  1,  0, right, top,
                              1,  -1, 0, right, bottom, -1, -1, 0, left,  bottom}));
  const auto indexBytes = read(renderer.Text().GlyphIndices(57), 12);
  std::uint16_t indices[6];
  std::memcpy(indices, indexBytes.data(), 12);
  EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 6), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
  ASSERT_NE(renderer.Text().Declaration(), nullptr);
  EXPECT_EQ(renderer.Text().Declaration()->GetElements().size(), 2u);
}

TEST_F(TextPassTest, TheGlyphQuadsAreCountedAndMadeAnewAroundADeviceReset) {
  const std::uint32_t before = video.BufferBytes();
  renderer.Text().CreateGlyphQuads();
  EXPECT_EQ(video.BufferBytes() - before, 100u * (80u + 12u));
  video.OnLostDevice();
  for (std::size_t g = 0; g < CTextRenderer::kGlyphCount; ++g) {
    EXPECT_EQ(renderer.Text().GlyphVertices(g), nullptr);
    EXPECT_EQ(renderer.Text().GlyphIndices(g), nullptr);
  }
  EXPECT_EQ(renderer.Text().Declaration(), nullptr);
  video.OnResetDevice();
  EXPECT_NE(renderer.Text().GlyphVertices(99), nullptr);
  EXPECT_NE(renderer.Text().Declaration(), nullptr);
  AddText(1, "c");
  EXPECT_EQ(Glyphs(0).size(), 1u);
}

// A text whose numbers are not finite (a size, place or turn gone NaN or infinite in the
// layout that scaled it, a spacing large enough to run the cursor off the end of the
// floats) leaves out the glyphs it cannot place, rather than handing the device a matrix
// of NaN; the texts beside it draw as ever.
struct UnplaceableText {
  const char* name;
  void (*spoil)(CBitTextRecord&);
  std::size_t glyphsDrawn; // of its three
};
void PrintTo(const UnplaceableText& text, std::ostream* out) {
  *out << text.name;
}

class UnplaceableTextTest : public TextPassTest, public ::testing::WithParamInterface<UnplaceableText> {};

TEST_P(UnplaceableTextTest, LeavesOutWhatItCannotPlaceAndTheOthersDraw) {
  AddText(1, "b");
  GetParam().spoil(AddText(2, "ccc"));
  const auto glyphs = Glyphs(0);
  ASSERT_FALSE(glyphs.empty());
  EXPECT_EQ(glyphs[0], "b at (-229, 20)");
  EXPECT_EQ(glyphs.size(), 1 + GetParam().glyphsDrawn);
  for (const auto& draw : device->Draws()) {
    for (const float v : draw.effect.values.at("gWVP")) {
      ASSERT_TRUE(std::isfinite(v)) << Glyph(draw);
    }
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    TextPass, UnplaceableTextTest,
    ::testing::Values(UnplaceableText{"SizeNaN", [](CBitTextRecord& t) { t.size = kNaN; }, 0},
                      UnplaceableText{"SizeInfinite", [](CBitTextRecord& t) { t.size = kInf; }, 0},
                      UnplaceableText{"ShadowedSizeNaN",
                                      [](CBitTextRecord& t) {
                                        t.size = kNaN;
                                        t.shadow = 1;
                                      },
                                      0},
                      UnplaceableText{"XNaN", [](CBitTextRecord& t) { t.x = kNaN; }, 0},
                      UnplaceableText{"YOffsetInfinite", [](CBitTextRecord& t) { t.yOffset = -kInf; }, 0},
                      UnplaceableText{"AngleNaN", [](CBitTextRecord& t) { t.angle = kNaN; }, 0},
                      UnplaceableText{"SpacingNaN", [](CBitTextRecord& t) { t.spacing = kNaN; }, 1},
                      // 3e38 is a float; twice it is not.
                      UnplaceableText{"SpacingPastTheFloats", [](CBitTextRecord& t) { t.spacing = 3e38f; },
                                      2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
