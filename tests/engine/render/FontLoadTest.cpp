#include "support/engine/ResourceTestSupport.h"

#include "engine/base/CMemoryPool.h"
#include "engine/base/FileNotice.h"
#include "support/game/PoolUse.h"
#include "tools/formats/BffWriter.h"

#include <string>
#include <thread>

namespace quill::test {
namespace {

constexpr const char* kFont = "../resources/fonts/Duality-Regular.bff";
constexpr const char* kPage = "../resources/fonts/Duality-Regular.tga";

class FontLoadTest : public ResourceTest {
protected:
  FontLoadTest() {
    Write("resources/fonts/Duality-Regular.bff", AsText(tools::WriteBff(tools::SampleBff())));
    Write("resources/fonts/Duality-Regular.tga", TinyTga());
  }

  // Another thread finds renderLock free.
  bool RenderLockFree() {
    bool free = false;
    std::thread other([&] {
      free = manager.RenderLock()->Wait(0) == plat::WaitResult::Signaled;
      if (free) {
        manager.RenderLock()->Release();
      }
    });
    other.join();
    return free;
  }
};

TEST_F(FontLoadTest, LoadsOnceByNameIgnoringCase) {
  const std::int32_t font = manager.LoadFont(kFont, kPage);
  ASSERT_EQ(font, 0);
  const CFontRecord* record = manager.GetFont(font);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->useCount, 1);
  EXPECT_STREQ(record->fontFile, kFont);
  EXPECT_NE(manager.GetResourceObject(record->textureIndex), nullptr);
  // Base 32: entry 0 is the space's width.
  EXPECT_EQ(record->widths[0], 32 % 50 + 1);

  EXPECT_EQ(manager.LoadFont("../RESOURCES/fonts/duality-regular.BFF", "other.tga"), font);
  EXPECT_EQ(record->useCount, 2);
  EXPECT_EQ(manager.FontCount(), 1);
  EXPECT_TRUE(RenderLockFree());
}

// Font files carry their glyph page after the width table; a full-size page must not
// make the file too large to be a font.
TEST_F(FontLoadTest, FilesWithTheirGlyphPageLoad) {
  struct Case {
    const char* name;
    std::uint32_t side;
    std::uint8_t bitsPerPixel;
  };
  const Case cases[] = {
      {"../resources/fonts/page256.bff", 256, 24},
      {"../resources/fonts/page512.bff", 512, 32},
      {"../resources/fonts/page1024.bff", 1024, 32},
  };
  for (const Case& c : cases) {
    tools::Bff font = tools::SampleBff();
    font.pageWidth = c.side;
    font.pageHeight = c.side;
    font.bitsPerPixel = c.bitsPerPixel;
    font.glyphs.assign(std::size_t{c.side} * c.side * c.bitsPerPixel / 8, 0x7F);
    Write(std::string(c.name).substr(3), AsText(tools::WriteBff(font)));
    const std::int32_t index = manager.LoadFont(c.name, kPage);
    ASSERT_GE(index, 0) << c.name;
    EXPECT_EQ(manager.GetFont(index)->widths[0], 32 % 50 + 1) << c.name;
  }
  EXPECT_EQ(manager.FontCount(), 3);
}

// The game goes on without the font's texts; each bad file is said once on standard
// error, however many screens ask for it.
TEST_F(FontLoadTest, BadFontsGiveMinusOneAndLeaveTheLockFree) {
  ClearNotedUnusableFiles();
  tools::Bff wrong = tools::SampleBff();
  wrong.magic[1] = 0xF3;
  Write("resources/fonts/wrong.bff", AsText(tools::WriteBff(wrong)));
  tools::Bff negative = tools::SampleBff();
  negative.baseCharacter = -20;
  Write("resources/fonts/negative.bff", AsText(tools::WriteBff(negative)));
  auto cut = tools::WriteBff(tools::SampleBff());
  cut.resize(60);
  Write("resources/fonts/cut.bff", AsText(cut));

  for (int pass = 0; pass < 2; ++pass) {
    for (const char* name : {"../resources/fonts/wrong.bff", "../resources/fonts/negative.bff",
                             "../resources/fonts/cut.bff", "../resources/fonts/missing.bff"}) {
      EXPECT_EQ(manager.LoadFont(name, kPage), -1) << name;
      EXPECT_TRUE(RenderLockFree()) << name;
    }
  }
  EXPECT_EQ(manager.FontCount(), 0);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  constexpr char kLeftOut[] = "; texts in this font are left out";
  EXPECT_EQ(
      NotedUnusableFiles(),
      (std::vector<std::string>{
          "quillmere: ../resources/fonts/wrong.bff: not a bitmap font: the file does not begin with the "
          "font's magic bytes" +
              std::string(kLeftOut),
          "quillmere: ../resources/fonts/negative.bff: not a bitmap font: the base character is negative" +
              std::string(kLeftOut),
          "quillmere: ../resources/fonts/cut.bff: not a bitmap font: the file ends inside its width table" +
              std::string(kLeftOut),
          "quillmere: ../resources/fonts/missing.bff: no such file" + std::string(kLeftOut)}));
  ClearNotedUnusableFiles();
  EXPECT_EQ(manager.LoadFont(std::string(100, 'f'), kPage), -1);
}

TEST_F(FontLoadTest, CharactersWithoutGlyphsHaveNoWidth) {
  const CFontRecord* record = manager.GetFont(manager.LoadFont(kFont, kPage));
  ASSERT_NE(record, nullptr);
  struct Case {
    unsigned char code;
    std::uint8_t width;
  };
  const Case cases[] = {
      {' ', 32 % 50 + 1},
      {'A', 65 % 50 + 1},
      {131, 131 % 50 + 1},
      {132, 0},
      {0x80 + 100, 0},
      {0xFF, 0},
      {31, 0},
      {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record->Width(c.code), c.width) << int(c.code);
  }
  EXPECT_EQ(manager.GetFont(-1), nullptr);
  EXPECT_EQ(manager.GetFont(1), nullptr);
}

// A font is asked for by the first text of a screen, whatever room the pool has left
// then. At every room a nearly full pool leaves, one font after another loads whole or
// gives -1: nothing raises out of LoadFont into the text and its screen. The page is
// loaded before the pool fills, as a screen's pictures are.
TEST_F(FontLoadTest, AFullPoolGivesMinusOneOrAWholeFontAndNeverRaises) {
  if (CMemoryPool::GetInstance()->Arena() == nullptr) {
    GTEST_SKIP() << "the pool passes its blocks to the system allocator";
  }
  const std::int32_t page = manager.LoadTexture(kPage);
  ASSERT_NE(page, -1);
  bool refused = false;
  std::int32_t loaded = 0;
  for (std::uint32_t room = 0; room <= 1024; room += 8) {
    SCOPED_TRACE("room " + std::to_string(room));
    const std::string name = "../resources/fonts/font" + std::to_string(loaded) + ".bff";
    Write("resources/fonts/font" + std::to_string(loaded) + ".bff",
          AsText(tools::WriteBff(tools::SampleBff())));
    std::int32_t font = -1;
    {
      const PoolWithRoom filler(room);
      ASSERT_NO_THROW(font = manager.LoadFont(name, kPage));
    }
    if (font == -1) {
      refused = true;
      EXPECT_EQ(manager.FontCount(), loaded);
      continue;
    }
    EXPECT_EQ(font, loaded);
    ASSERT_NE(manager.GetFont(font), nullptr);
    EXPECT_EQ(manager.GetFont(font)->fontFile, name);
    EXPECT_EQ(manager.GetFont(font)->textureIndex, page);
    ++loaded;
  }
  EXPECT_TRUE(refused) << "some room is too little for a font";
  EXPECT_GT(loaded, 8) << "the table grew more than once";
  EXPECT_TRUE(CMemoryPool::GetInstance()->CheckConsistency());
}

} // namespace
} // namespace quill::test
