// The AVI clip writer: the same clip gives the same bytes (the sample tree rewrites only
// what changed), a clip it cannot make is refused with a reason, and the sample tree's
// intro is the clip it says it is, as the player reads it.
#include "tools/media/AviClipWriter.h"
#include "tools/menus/SampleIntroClip.h"

#include "platform/system/File.h"
#include "platform/video/ffmpeg/MediaDecoder.h"
#include "support/TempDir.h"
#include "support/platform/VideoClips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AviClipWriter, TheSameClipGivesTheSameBytes) {
  for (const tools::ClipCodec codec : {tools::ClipCodec::Mjpeg, tools::ClipCodec::Mpeg4}) {
    const tools::AviClip clip = quill::test::QuarterClip(4, codec);
    EXPECT_EQ(quill::test::EncodeClip(clip), quill::test::EncodeClip(clip));
  }
}

TEST(AviClipWriter, AClipItCannotMakeIsRefusedWithAReason) {
  struct Case {
    const char* name;
    void (*spoil)(tools::AviClip& clip);
    const char* reason;
  };
  const Case cases[] = {
      {"no_pictures", [](tools::AviClip& c) { c.picture = nullptr; }, "no size, rate or pictures"},
      {"no_rate", [](tools::AviClip& c) { c.framesPerSecond = 0; }, "no size, rate or pictures"},
      {"picture_of_another_size",
       [](tools::AviClip& c) { c.picture = [](std::uint32_t) { return tools::RgbaImage(8, 8); }; },
       "picture 0 is not of the clip's size"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    tools::AviClip clip = quill::test::QuarterClip(3);
    k.spoil(clip);
    std::string error;
    EXPECT_TRUE(tools::WriteAviClip(clip, error).empty());
    EXPECT_NE(error.find(k.reason), std::string::npos) << error;
  }
}

// Three seconds of 320 x 240 at 25 a second, the title in its middle, a tone beside.
TEST(SampleIntroClip, IsWrittenIntoTheTreeAsThePlayerReadsIt) {
  quill::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteSampleIntroClip(dir.Path(), error)) << error;
  plat::File file = plat::File::Open((dir / "Resources/Videos/QMR.avi").string(), plat::FileMode::Read);
  ASSERT_TRUE(file);
  std::unique_ptr<plat::media::MediaDecoder> decoder;
  ASSERT_EQ(plat::media::MediaDecoder::Open(plat::media::FileMediaBytes(std::move(file)), {}, decoder),
            plat::media::MediaOpenError::None);
  EXPECT_TRUE(decoder->Info().hasSound);
  EXPECT_DOUBLE_EQ(decoder->Info().duration, 3.0);
  plat::media::Picture picture;
  std::uint32_t pictures = 0;
  bool titled = false;
  while (decoder->NextPicture(picture, nullptr)) {
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    // The title's pudding-yellow letters cross the middle row.
    std::uint32_t yellow = 0;
    for (std::uint32_t x = 0; x < 320; ++x) {
      const std::uint8_t* p = picture.Pixel(x, 100);
      yellow += p[0] > 220 && p[1] > 180 && p[2] < 160 ? 1 : 0;
    }
    titled = titled || yellow > 40;
    ++pictures;
  }
  EXPECT_EQ(pictures, 75u);
  EXPECT_TRUE(titled);
}

} // namespace
