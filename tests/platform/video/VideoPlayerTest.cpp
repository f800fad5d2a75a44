// The real video player: clips encoded by the tools, played through the graph as the
// intro plays them, headless (decoded at their own pace) and at their rate with their
// sound and pictures (on the test's clock, into a WAV file and an X window).
#include "platform/gfx/GfxDevice.h"
#include "platform/input/KeyCodes.h"
#include "platform/system/Clock.h"
#include "platform/system/File.h"
#include "platform/video/VideoGraph.h"
#include "platform/video/VideoPlaybackWatch.h"
#include "platform/video/ffmpeg/MediaDecoder.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/platform/AudioTestSupport.h"
#include "support/platform/GfxTestSupport.h"
#include "support/platform/GlTestSupport.h"
#include "support/platform/VideoClips.h"
#include "support/platform/WindowFixture.h"
#include "support/platform/XwdScreenshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using plat::VideoResult;
using quill::test::BadVideo;
using quill::test::EncodeClip;
using quill::test::QuarterClip;
using quill::test::ScopedEnv;
using quill::test::ScopedWorkingDir;
using quill::test::TempDir;
using tools::ClipCodec;

constexpr char16_t kIntro[] = u"../Resources/Videos/QMR.avi";
constexpr std::uint32_t kForever = 0xFFFFFFFF;

// The graph and what the intro takes from it, released in the intro's order.
struct Player {
  std::unique_ptr<plat::VideoGraph> graph;
  std::unique_ptr<plat::VideoControl> control;
  std::unique_ptr<plat::VideoEvents> events;
  std::unique_ptr<plat::VideoPosition> position;
  std::unique_ptr<plat::VideoWindow> window;

  ~Player() {
    window.reset();
    position.reset();
    events.reset();
    control.reset();
    graph.reset();
  }

  // The intro's steps up to the render and the video window.
  VideoResult Render() {
    VideoResult r = plat::CreateVideoGraph(graph);
    for (const auto step : {+[](Player& p) { return p.graph->QueryControl(p.control); },
                            +[](Player& p) { return p.graph->QueryEvents(p.events); },
                            +[](Player& p) { return p.graph->QueryPosition(p.position); },
                            +[](Player& p) { return p.graph->RenderFile(kIntro); },
                            +[](Player& p) { return p.graph->QueryWindow(p.window); }}) {
      if (plat::Succeeded(r)) {
        r = step(*this);
      }
    }
    return r;
  }
  // Runs and waits; the event code in `event`.
  VideoResult Play(std::int32_t& event, std::uint32_t timeoutMs = kForever) {
    const VideoResult run = control->Run();
    return plat::Succeeded(run) ? events->WaitForCompletion(timeoutMs, event) : run;
  }
};

// A resource tree with the intro's folder, the working folder its "Bin"; headless.
class VideoPlayerTest : public quill::test::HeadlessWindowTest {
protected:
  static std::filesystem::path Tree(TempDir& dir) {
    std::filesystem::create_directories(dir / "Bin");
    return dir / "Bin";
  }
  void WriteVideo(const std::vector<std::uint8_t>& bytes) {
    dir_.Write("Resources/Videos/QMR.avi", std::string(bytes.begin(), bytes.end()));
  }
  // Renders the intro and plays it headless to its end; `played` gets the one playback's
  // record.
  static void PlayToItsEnd(plat::VideoPlaybackRecord& played) {
    plat::VideoPlaybackWatch watch;
    Player player;
    ASSERT_EQ(player.Render(), VideoResult::Ok);
    std::int32_t event = 0;
    ASSERT_EQ(player.Play(event), VideoResult::Ok);
    EXPECT_EQ(event, plat::kVideoEventComplete);
    const std::vector<plat::VideoPlaybackRecord> records = watch.Records();
    ASSERT_EQ(records.size(), 1u);
    played = records[0];
  }

  TempDir dir_;
  ScopedWorkingDir cwd_{Tree(dir_)};
};

struct ClipCase {
  const char* name;
  ClipCodec codec;
  std::uint32_t toneHz;
};

class HeadlessClip : public VideoPlayerTest, public testing::WithParamInterface<ClipCase> {};

// Headless, every picture is decoded and counted, as fast as they come, and the
// playback ends at the clip's end.
TEST_P(HeadlessClip, PlaysEveryPictureToTheClipsEnd) {
  WriteVideo(EncodeClip(QuarterClip(12, GetParam().codec, GetParam().toneHz)));
  plat::VideoPlaybackWatch watch;
  Player player;
  ASSERT_EQ(player.Render(), VideoResult::Ok);
  double duration = 0.0;
  ASSERT_EQ(player.position->Duration(duration), VideoResult::Ok);
  EXPECT_NEAR(duration, 0.48, 1e-9);
  std::int32_t event = 0;
  ASSERT_EQ(player.Play(event), VideoResult::Ok);
  EXPECT_EQ(event, plat::kVideoEventComplete);

  const std::vector<plat::VideoPlaybackRecord> records = watch.Records();
  ASSERT_EQ(records.size(), 1u);
  const plat::VideoPlaybackRecord& r = records[0];
  EXPECT_EQ(r.path, kIntro);
  EXPECT_FALSE(r.paced);
  EXPECT_FALSE(r.drawn);
  EXPECT_EQ(r.eventCode, plat::kVideoEventComplete);
  EXPECT_EQ(r.pictures, 12u);
  EXPECT_NEAR(r.position, 0.48, 1e-9);
  EXPECT_EQ(r.width, 64u);
  EXPECT_EQ(r.height, 48u);

  // Once at its end, it stays there.
  event = 0;
  EXPECT_EQ(player.events->WaitForCompletion(kForever, event), VideoResult::Ok);
  EXPECT_EQ(event, plat::kVideoEventComplete);
  EXPECT_EQ(watch.Records().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, HeadlessClip,
                         testing::Values(ClipCase{"mjpeg_with_tone", ClipCodec::Mjpeg, 440},
                                         ClipCase{"mpeg4_with_tone", ClipCodec::Mpeg4, 440},
                                         ClipCase{"mjpeg_silent", ClipCodec::Mjpeg, 0},
                                         ClipCase{"mpeg4_silent", ClipCodec::Mpeg4, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

bool Near(const std::uint8_t* rgba, const std::uint8_t (&rgb)[3], int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int{rgba[i]} - int{rgb[i]}) > tolerance) {
      return false;
    }
  }
  return rgba[3] == 255;
}

// Zero crossings upwards of one channel, as a frequency.
double Frequency(const std::vector<std::int16_t>& frames, std::size_t channel, std::size_t first,
                 std::size_t count, double rate) {
  std::size_t rises = 0;
  for (std::size_t i = first + 1; i < first + count; ++i) {
    rises += frames[(i - 1) * 2 + channel] < 0 && frames[i * 2 + channel] >= 0 ? 1 : 0;
  }
  return static_cast<double>(rises) * rate / static_cast<double>(count);
}

// The decoder's pictures come out in order, the right way up and in the right colours,
// each at its time; its sound is the clip's tone, at the output's rate in both channels.
TEST(MediaDecoder, PicturesAndSoundComeOutAsEncoded) {
  for (const ClipCodec codec : {ClipCodec::Mjpeg, ClipCodec::Mpeg4}) {
    SCOPED_TRACE(codec == ClipCodec::Mjpeg ? "mjpeg" : "mpeg4");
    const std::vector<std::uint8_t> bytes = EncodeClip(QuarterClip(12, codec, 440));
    std::unique_ptr<plat::media::MediaDecoder> decoder;
    ASSERT_EQ(plat::media::MediaDecoder::Open(plat::media::MemoryMediaBytes(bytes), {}, decoder),
              plat::media::MediaOpenError::None);
    EXPECT_TRUE(decoder->Info().hasSound);
    EXPECT_DOUBLE_EQ(decoder->Info().framesPerSecond, 25.0);
    plat::media::Picture picture;
    std::vector<std::int16_t> sound;
    std::uint32_t n = 0;
    while (decoder->NextPicture(picture, &sound)) {
      SCOPED_TRACE("picture " + std::to_string(n));
      ASSERT_EQ(picture.width, 64u);
      ASSERT_EQ(picture.height, 48u);
      EXPECT_NEAR(picture.time, n * 0.04, 1e-9);
      EXPECT_NEAR(picture.duration, 0.04, 1e-9);
      const std::uint8_t topLeft[3] = {255, static_cast<std::uint8_t>(n * quill::test::kQuarterGreenStep), 0};
      EXPECT_TRUE(Near(picture.Pixel(16, 12), topLeft, 12));
      EXPECT_TRUE(Near(picture.Pixel(48, 12), quill::test::kQuarterColours[1], 12));
      EXPECT_TRUE(Near(picture.Pixel(16, 36), quill::test::kQuarterColours[2], 12));
      EXPECT_TRUE(Near(picture.Pixel(48, 36), quill::test::kQuarterColours[3], 12));
      ++n;
    }
    EXPECT_EQ(n, 12u);

    // 0.48 s at 48 kHz, the mono tone in both channels at 3 dB below its level.
    const std::size_t frames = sound.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), 0.48 * 48000, 48.0);
    ASSERT_GT(frames, 20000u);
    EXPECT_NEAR(Frequency(sound, 0, 2000, 19200, 48000), 440.0, 5.0);
    std::int16_t peak = 0;
    bool sameInBoth = true;
    for (std::size_t i = 0; i < frames; ++i) {
      peak = std::max<std::int16_t>(peak, sound[2 * i]);
      sameInBoth = sameInBoth && sound[2 * i] == sound[2 * i + 1];
    }
    EXPECT_TRUE(sameInBoth);
    EXPECT_NEAR(peak, 32767 * 0.25 * std::sqrt(0.5), 200);
  }
}

// A file whose encoder wrote a minute and a half of sound ahead of its pictures (here
// at a low rate, which the output's rate makes six times larger): the way to a picture
// brings at most a minute of it, so that what the file holds cannot make the player
// hold without bound; the pictures all come.
TEST(MediaDecoder, SoundFarAheadOfThePicturesIsHeldToAMinute) {
  tools::AviClip clip = QuarterClip(90, ClipCodec::Mjpeg, 440, 8, 8);
  clip.framesPerSecond = 1;
  clip.sampleRate = 8000;
  clip.soundAhead = true;
  const std::vector<std::uint8_t> bytes = EncodeClip(clip);
  std::unique_ptr<plat::media::MediaDecoder> decoder;
  ASSERT_EQ(plat::media::MediaDecoder::Open(plat::media::MemoryMediaBytes(bytes), {}, decoder),
            plat::media::MediaOpenError::None);
  plat::media::Picture picture;
  std::vector<std::int16_t> sound;
  std::size_t most = 0;
  std::size_t total = 0;
  std::uint32_t pictures = 0;
  while (decoder->NextPicture(picture, &sound)) {
    most = std::max(most, sound.size() / 2);
    total += sound.size() / 2;
    sound.clear();
    ++pictures;
  }
  EXPECT_EQ(pictures, 90u);
  EXPECT_LE(most, std::size_t{48000} * plat::media::kMediaSoundPerPictureSeconds);
  EXPECT_GE(total, std::size_t{48000} * 59) << "a minute of it is heard";
}

class BadInput : public VideoPlayerTest, public testing::WithParamInterface<BadVideo> {};

// A file that cannot be played fails the render with its reason; nothing runs.
TEST_P(BadInput, FailsTheRenderWithItsReason) {
  const BadVideo& k = GetParam();
  if (k.bytes) {
    WriteVideo(*k.bytes);
  }
  plat::VideoPlaybackWatch watch;
  Player player;
  EXPECT_EQ(player.Render(), k.result);
  EXPECT_EQ(player.control->Run(), VideoResult::NotConnected);
  std::int32_t event = -1;
  EXPECT_EQ(player.events->WaitForCompletion(kForever, event), VideoResult::WrongState);
  EXPECT_TRUE(watch.Records().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(quill::test::BadVideos()),
                         [](const auto& info) { return std::string(info.param.name); });

// A named pipe where the intro should be has no video to give: the render fails at
// once instead of waiting, unkillable, for a program to write into it.
TEST_F(VideoPlayerTest, APipeInTheIntrosPlaceFailsTheRenderAtOnce) {
  const std::filesystem::path pipe = dir_ / "Resources/Videos/QMR.avi";
  std::filesystem::create_directories(pipe.parent_path());
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  Player player;
  std::future<VideoResult> rendered = std::async(std::launch::async, [&player] { return player.Render(); });
  if (rendered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // A writer lets the waiting open go, so that no thread outlives the test.
    const int writer = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0) {
      close(writer);
    }
    rendered.wait();
    FAIL() << "the render waited for a program to write into the pipe";
  }
  EXPECT_EQ(rendered.get(), VideoResult::FileNotFound);
}

TEST_F(VideoPlayerTest, PicturesLargerThanTheLimitAreRefused) {
  for (const ClipCodec codec : {ClipCodec::Mjpeg, ClipCodec::Mpeg4}) {
    SCOPED_TRACE(codec == ClipCodec::Mjpeg ? "mjpeg" : "mpeg4");
    WriteVideo(EncodeClip(QuarterClip(2, codec, 0, 4112, 16)));
    Player player;
    EXPECT_EQ(player.Render(), VideoResult::CannotRender);
  }
}

// A wait that runs out of time leaves the video where it was; the next goes on. A stop
// refuses the wait; running again goes on from where it stopped.
TEST_F(VideoPlayerTest, WaitsThatEndEarlyLeaveTheVideoWhereItWas) {
  WriteVideo(EncodeClip(QuarterClip(6)));
  plat::VideoPlaybackWatch watch;
  Player player;
  ASSERT_EQ(player.Render(), VideoResult::Ok);
  std::int32_t event = 0;
  EXPECT_EQ(player.events->WaitForCompletion(kForever, event), VideoResult::WrongState) << "not running";
  // Headless, a wait of no time shows one picture.
  EXPECT_EQ(player.Play(event, 0), VideoResult::Timeout);
  EXPECT_EQ(player.events->WaitForCompletion(0, event), VideoResult::Timeout);
  ASSERT_EQ(player.control->Stop(), VideoResult::Ok);
  EXPECT_EQ(player.events->WaitForCompletion(kForever, event), VideoResult::WrongState);
  EXPECT_TRUE(watch.Records().empty());
  ASSERT_EQ(player.Play(event), VideoResult::Ok);
  EXPECT_EQ(event, plat::kVideoEventComplete);
  ASSERT_EQ(watch.Records().size(), 1u);
  EXPECT_EQ(watch.Records()[0].pictures, 6u) << "no picture twice, none left out";
}

struct InputCase {
  const char* name;
  void (*act)(plat::Window& window);
  std::int32_t event;
  bool quitAfter;
};

class InputDuringVideo : public VideoPlayerTest, public testing::WithParamInterface<InputCase> {};

// While the video plays, the window's messages are taken and handed to its procedure:
// a close ends the video, and the quit message it leads to stays for the game's loop.
// Keys and clicks do nothing to the video.
TEST_P(InputDuringVideo, OnlyACloseEndsTheVideo) {
  const InputCase& k = GetParam();
  WriteVideo(EncodeClip(QuarterClip(6)));
  plat::Window* const window = Open();
  ASSERT_NE(window, nullptr);
  plat::VideoPlaybackWatch watch;
  Player player;
  ASSERT_EQ(player.Render(), VideoResult::Ok);
  ASSERT_EQ(player.window->SetOwner(reinterpret_cast<std::uintptr_t>(window)), VideoResult::Ok);
  quill::test::Drain();
  k.act(*window);
  std::int32_t event = 0;
  ASSERT_EQ(player.Play(event), VideoResult::Ok);
  EXPECT_EQ(event, k.event);
  ASSERT_EQ(watch.Records().size(), 1u);
  EXPECT_EQ(watch.Records()[0].pictures, k.event == plat::kVideoEventComplete ? 6u : 0u);
  const std::vector<plat::WindowMessage> left = quill::test::Drain();
  const bool quit = !left.empty() && left.back().type == plat::WindowMessageType::Quit;
  EXPECT_EQ(quit, k.quitAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, InputDuringVideo,
    testing::Values(InputCase{"close", [](plat::Window& w) { w.Post(plat::WindowMessageType::Close); },
                              plat::kVideoEventUserAbort, true},
                    InputCase{"escape",
                              [](plat::Window& w) {
                                w.Input().Key(plat::keys::Escape, true);
                                w.Post(plat::WindowMessageType::KeyDown, plat::keys::Escape);
                              },
                              plat::kVideoEventComplete, false},
                    InputCase{"left_click", [](plat::Window& w) { w.Input().MouseButton(0, true); },
                              plat::kVideoEventComplete, false},
                    InputCase{"held_space",
                              [](plat::Window& w) {
                                w.Input().Key(plat::keys::Space, true);
                                w.Post(plat::WindowMessageType::KeyDown, plat::keys::Space);
                                for (int repeat = 0; repeat < 4; ++repeat) {
                                  w.Post(plat::WindowMessageType::KeyDown, plat::keys::Space,
                                         plat::kKeyDetailRepeat);
                                }
                              },
                              plat::kVideoEventComplete, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Under the SDL backend the pictures keep the file's rate, on the platform's clock, and
// the sound plays through the platform's output: recorded into a WAV file, it is the
// clip's tone for the clip's length.
TEST_F(VideoPlayerTest, PacedPlayIsHeardForTheClipsLength) {
  ScopedEnv video("QUILL_VIDEO", "sdl");
  const std::string wav = (dir_ / "heard.wav").string();
  const std::string choice = "wav:" + wav;
  ScopedEnv audio("QUILL_AUDIO", choice.c_str());
  plat::ManualClock clock;
  plat::SetClockSource(&clock);
  WriteVideo(EncodeClip(QuarterClip(25)));
  plat::VideoPlaybackWatch watch;
  {
    Player player;
    ASSERT_EQ(player.Render(), VideoResult::Ok);
    std::int32_t event = 0;
    const std::int64_t before = plat::QueryCounter();
    ASSERT_EQ(player.Play(event), VideoResult::Ok);
    const double took = static_cast<double>(plat::QueryCounter() - before) / 1e9;
    EXPECT_EQ(event, plat::kVideoEventComplete);
    EXPECT_GE(took, 1.0) << "no sooner than its length";
    EXPECT_LT(took, 1.03);
  }
  plat::SetClockSource(nullptr);
  ASSERT_EQ(watch.Records().size(), 1u);
  EXPECT_TRUE(watch.Records()[0].paced);
  EXPECT_EQ(watch.Records()[0].pictures, 25u);

  const auto bytes = plat::ReadWholeFile(wav);
  ASSERT_TRUE(bytes.has_value());
  const auto file = quill::test::ReadWaveFile(*bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->rate, 48000u);
  ASSERT_EQ(file->channels, 2);
  const std::vector<std::int16_t> frames = file->Samples16();
  EXPECT_NEAR(static_cast<double>(frames.size() / 2), 48000.0, 48000 * 0.03);
  ASSERT_GT(frames.size() / 2, 45000u);
  EXPECT_NEAR(Frequency(frames, 0, 2400, 40000, 48000), 440.0, 5.0);
  EXPECT_NEAR(Frequency(frames, 1, 2400, 40000, 48000), 440.0, 5.0);
}

struct CountLie {
  const char* name;
  const char* chunk; // the header that lies: the stream's ("strh") or the file's ("avih")
  std::size_t offset;
  std::uint32_t count;
};

class LyingCount : public VideoPlayerTest, public testing::WithParamInterface<CountLie> {};

// A whole file whose headers count its pictures or its bytes wrongly, as encoders that
// do not go back to fill them in leave them, plays every picture it holds.
TEST_P(LyingCount, PlaysEveryPictureItHolds) {
  const CountLie& k = GetParam();
  std::vector<std::uint8_t> bytes = EncodeClip(QuarterClip(12, ClipCodec::Mjpeg, 440));
  const std::size_t at =
      std::string_view(k.chunk) == "RIFF"
          ? k.offset
          : quill::test::AviField(bytes, k.chunk, std::string_view(k.chunk) == "strh" ? "vids" : "",
                                  k.offset);
  quill::test::PutLe(bytes, at, k.count);
  WriteVideo(bytes);
  plat::VideoPlaybackRecord played;
  ASSERT_NO_FATAL_FAILURE(PlayToItsEnd(played));
  EXPECT_EQ(played.pictures, 12u);
}

INSTANTIATE_TEST_SUITE_P(Headers, LyingCount,
                         testing::Values(CountLie{"stream_count_one_more", "strh", 32, 13},
                                         CountLie{"stream_count_huge", "strh", 32, 0xFFFFFFFF},
                                         CountLie{"stream_count_zero", "strh", 32, 0},
                                         CountLie{"stream_count_three", "strh", 32, 3},
                                         CountLie{"file_count_huge", "avih", 16, 0xFFFFFFFF},
                                         CountLie{"file_count_zero", "avih", 16, 0},
                                         CountLie{"riff_size_huge", "RIFF", 4, 0xFFFFFFFF},
                                         CountLie{"riff_size_small", "RIFF", 4, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeLie {
  const char* name;
  std::int32_t width; // the picture stream's format's size, as written
  std::int32_t height;
  ClipCodec codec = ClipCodec::Mjpeg;
};

class LyingSize : public VideoPlayerTest, public testing::WithParamInterface<SizeLie> {};

// The picture stream's format gives a size its pictures do not have: the pictures are
// decoded at their own size, and the file plays whole whether the header's size is
// nothing, a pixel, uneven, or past what the player takes.
TEST_P(LyingSize, PlaysThePicturesAtTheirOwnSize) {
  const SizeLie& k = GetParam();
  std::vector<std::uint8_t> bytes = EncodeClip(QuarterClip(12, k.codec, 440));
  quill::test::PutLe(bytes, quill::test::AviField(bytes, "strf", "vids", 4),
                     static_cast<std::uint32_t>(k.width));
  quill::test::PutLe(bytes, quill::test::AviField(bytes, "strf", "vids", 8),
                     static_cast<std::uint32_t>(k.height));
  WriteVideo(bytes);
  plat::VideoPlaybackRecord played;
  ASSERT_NO_FATAL_FAILURE(PlayToItsEnd(played));
  EXPECT_EQ(played.pictures, 12u);
  EXPECT_EQ(played.width, 64u);
  EXPECT_EQ(played.height, 48u);
}

INSTANTIATE_TEST_SUITE_P(Headers, LyingSize,
                         testing::Values(SizeLie{"zero_width", 0, 48}, SizeLie{"zero_height", 64, 0},
                                         SizeLie{"one_by_one", 1, 1}, SizeLie{"uneven", 63, 47},
                                         SizeLie{"top_down", 64, -48}, SizeLie{"width_16384", 16384, 48},
                                         SizeLie{"height_16384", 64, 16384},
                                         SizeLie{"both_16384", 16384, 16384},
                                         SizeLie{"mpeg4_zero", 0, 0, ClipCodec::Mpeg4},
                                         SizeLie{"mpeg4_width_16384", 16384, 48, ClipCodec::Mpeg4},
                                         SizeLie{"mpeg4_height_16384", 64, 16384, ClipCodec::Mpeg4}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RateLie {
  const char* name;
  std::uint32_t scale; // the picture stream header's time scale and rate, as written
  std::uint32_t rate;
  double seconds; // how long the 12 pictures play
};

class LyingRate : public VideoPlayerTest, public testing::WithParamInterface<RateLie> {};

// The picture stream's header says its rate wrongly, as some encoders and damaged files
// do. Every picture still shows, and the clip lasts about its pictures at a common rate,
// not one picture a day (nor, bounded, one every few seconds, which for an intro the
// player cannot skip is as good as never ending). A slow rate that can be meant is kept.
TEST_P(LyingRate, PlaysForAboutItsPicturesLength) {
  const RateLie& k = GetParam();
  ScopedEnv video("QUILL_VIDEO", "sdl");
  ScopedEnv audio("QUILL_AUDIO", "null");
  plat::ManualClock clock;
  plat::SetClockSource(&clock);
  std::vector<std::uint8_t> bytes = EncodeClip(QuarterClip(12, ClipCodec::Mjpeg, 440));
  quill::test::PutLe(bytes, quill::test::AviField(bytes, "strh", "vids", 20), k.scale);
  quill::test::PutLe(bytes, quill::test::AviField(bytes, "strh", "vids", 24), k.rate);
  WriteVideo(bytes);
  plat::VideoPlaybackWatch watch;
  {
    Player player;
    ASSERT_EQ(player.Render(), VideoResult::Ok);
    double duration = 0.0;
    ASSERT_EQ(player.position->Duration(duration), VideoResult::Ok);
    EXPECT_LE(duration, k.seconds + 0.05) << "no longer than it plays";
    std::int32_t event = 0;
    const std::int64_t before = plat::QueryCounter();
    ASSERT_EQ(player.Play(event), VideoResult::Ok);
    const double took = static_cast<double>(plat::QueryCounter() - before) / 1e9;
    EXPECT_EQ(event, plat::kVideoEventComplete);
    EXPECT_NEAR(took, k.seconds, 0.05) << "seconds the intro held the game";
  }
  plat::SetClockSource(nullptr);
  ASSERT_EQ(watch.Records().size(), 1u);
  EXPECT_EQ(watch.Records()[0].pictures, 12u);
}

INSTANTIATE_TEST_SUITE_P(Headers, LyingRate,
                         testing::Values(RateLie{"honest", 1, 25, 0.48}, RateLie{"no_rate", 1, 0, 0.48},
                                         RateLie{"no_scale", 0, 25, 0.48}, RateLie{"neither", 0, 0, 0.48},
                                         RateLie{"rate_far_too_high", 1, 0xFFFFFFFF, 0.48},
                                         RateLie{"scale_far_too_high", 0xFFFFFFFF, 25, 0.48},
                                         RateLie{"a_picture_a_million_seconds", 1000000, 1, 0.48},
                                         RateLie{"a_picture_a_minute", 60, 1, 0.48},
                                         RateLie{"two_pictures_a_second", 1, 2, 6.0},
                                         RateLie{"a_picture_every_four_seconds", 4, 1, 48.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SoundLayout {
  const char* name;
  std::uint32_t rate;
  std::uint16_t channels;
  bool ahead;               // all of it in one chunk before the first picture
  std::uint32_t pastMs = 0; // it goes on this long after the last picture
};

class HeardSound : public VideoPlayerTest, public testing::WithParamInterface<SoundLayout> {};

// However the file's encoder rated, laid out and placed its sound, the player hears all
// of it from the start, converted to the output's rate and channels: a six-second tone
// fills the six seconds of the recording. Sound that goes on past the last picture is
// heard to its end, as the video's end is the end of all it plays.
TEST_P(HeardSound, TheToneFillsTheClipsLength) {
  const SoundLayout& k = GetParam();
  ScopedEnv video("QUILL_VIDEO", "sdl");
  const std::string wav = (dir_ / "heard.wav").string();
  const std::string choice = "wav:" + wav;
  ScopedEnv audio("QUILL_AUDIO", choice.c_str());
  plat::ManualClock clock;
  plat::SetClockSource(&clock);
  tools::AviClip clip = QuarterClip(150, ClipCodec::Mjpeg, 440, 32, 24);
  clip.sampleRate = k.rate;
  clip.channels = k.channels;
  clip.soundAhead = k.ahead;
  clip.soundPastPicturesMs = k.pastMs;
  const std::size_t heard = 6 * 48000 + std::size_t{k.pastMs} * 48;
  WriteVideo(EncodeClip(clip));
  {
    Player player;
    ASSERT_EQ(player.Render(), VideoResult::Ok);
    std::int32_t event = 0;
    ASSERT_EQ(player.Play(event), VideoResult::Ok);
    EXPECT_EQ(event, plat::kVideoEventComplete);
  }
  plat::SetClockSource(nullptr);

  const auto bytes = plat::ReadWholeFile(wav);
  ASSERT_TRUE(bytes.has_value());
  const auto file = quill::test::ReadWaveFile(*bytes);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->rate, 48000u);
  ASSERT_EQ(file->channels, 2);
  const std::vector<std::int16_t> frames = file->Samples16();
  const std::size_t length = frames.size() / 2;
  EXPECT_NEAR(static_cast<double>(length), static_cast<double>(heard), 48000 * 0.05);
  // Every quarter of a second but the first and last holds the tone in both channels.
  constexpr std::size_t kQuarter = 12000;
  for (std::size_t start = kQuarter; start + 2 * kQuarter <= heard && start + kQuarter <= length;
       start += kQuarter) {
    SCOPED_TRACE("from " + std::to_string(static_cast<double>(start) / 48000) + " s");
    int peak[2] = {0, 0};
    for (std::size_t i = start; i < start + kQuarter; ++i) {
      for (int c = 0; c < 2; ++c) {
        peak[c] = std::max(peak[c], std::abs(int{frames[2 * i + c]}));
      }
    }
    EXPECT_GT(peak[0], 1000);
    EXPECT_GT(peak[1], 1000);
    EXPECT_NEAR(Frequency(frames, 0, start, kQuarter, 48000), 440.0, 8.0);
    if (HasFailure()) {
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeardSound,
    testing::Values(SoundLayout{"mono_22k_beside_pictures", 22050, 1, false},
                    SoundLayout{"mono_8k", 8000, 1, false}, SoundLayout{"stereo_96k", 96000, 2, false},
                    SoundLayout{"six_channels_48k", 48000, 6, false},
                    SoundLayout{"mono_22k_all_ahead", 22050, 1, true},
                    SoundLayout{"stereo_96k_all_ahead", 96000, 2, true},
                    SoundLayout{"mono_22k_a_second_past_the_pictures", 22050, 1, false, 1000},
                    SoundLayout{"stereo_96k_all_ahead_and_past", 96000, 2, true, 1500}),
    [](const auto& info) { return std::string(info.param.name); });

// In the game's window, drawn with OpenGL on an X server of the test's own: the last
// picture fills the area it was given keeping its shape, black around it, and the
// game's device draws into the window as before once the video is over.
TEST_F(VideoPlayerTest, PicturesShowInTheGameWindowsArea) {
  quill::test::PrivateXServer server;
  if (!server.Ready()) {
    if (plat::gfx::test::InCi()) {
      FAIL() << server.Why();
    }
    GTEST_SKIP() << server.Why();
  }
  ScopedEnv video("QUILL_VIDEO", "sdl");
  ScopedEnv audio("QUILL_AUDIO", "null");
  plat::gfx::test::GlWindowDevice holder(96, 64, plat::gfx::test::WindowedParams(96, 64), "x11");
  QUILL_REQUIRE_GL(holder);
  WriteVideo(EncodeClip(QuarterClip(3, ClipCodec::Mjpeg, 0)));
  plat::ManualClock clock;
  plat::SetClockSource(&clock);

  struct Area {
    const char* name;
    std::int32_t left, top, width, height;
    // Where the picture lands: its left, top, width and height in the window.
    std::uint32_t x, y, w, h;
  };
  // A 4:3 picture in 96 x 64 is 85 pixels wide; in the right half, 36 high.
  for (const Area& a : {Area{"whole_window", 0, 0, 96, 64, 5, 0, 85, 64},
                        Area{"right_half", 48, 0, 48, 64, 48, 14, 48, 36}}) {
    SCOPED_TRACE(a.name);
    plat::VideoPlaybackWatch watch;
    Player player;
    ASSERT_EQ(player.Render(), VideoResult::Ok);
    ASSERT_EQ(player.window->SetOwner(reinterpret_cast<std::uintptr_t>(holder.GetWindow())), VideoResult::Ok);
    ASSERT_EQ(player.window->SetWindowPosition(a.left, a.top, a.width, a.height), VideoResult::Ok);
    std::int32_t event = 0;
    ASSERT_EQ(player.Play(event), VideoResult::Ok);
    ASSERT_EQ(watch.Records().size(), 1u);
    EXPECT_TRUE(watch.Records()[0].drawn);

    const quill::test::Screenshot shot = server.Take(*holder.GetWindow());
    ASSERT_EQ(shot.width, 96u);
    const auto quarter = [&](int q) {
      return shot.At(a.x + a.w / 4 + (q % 2) * a.w / 2, a.y + a.h / 4 + (q / 2) * a.h / 2);
    };
    const auto near = [](std::uint32_t rgb, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
      const auto d = [](std::uint32_t x, std::uint32_t y) { return x > y ? x - y : y - x; };
      return d(rgb >> 16, r) <= 16 && d((rgb >> 8) & 0xFF, g) <= 16 && d(rgb & 0xFF, b) <= 16;
    };
    EXPECT_TRUE(near(quarter(0), 255, 2 * quill::test::kQuarterGreenStep, 0)) << std::hex << quarter(0);
    EXPECT_TRUE(near(quarter(1), 0, 255, 0)) << std::hex << quarter(1);
    EXPECT_TRUE(near(quarter(2), 0, 0, 255)) << std::hex << quarter(2);
    EXPECT_TRUE(near(quarter(3), 255, 255, 0)) << std::hex << quarter(3);
    EXPECT_EQ(shot.At(1, 32), 0u) << "black beside the picture";
    if (a.y > 0) {
      EXPECT_EQ(shot.At(72, a.y / 2), 0u) << "black above it";
    }
  }
  plat::SetClockSource(nullptr);

  plat::gfx::GfxDevice* device = holder.Device();
  ASSERT_EQ(device->Clear(plat::gfx::kClearTarget, 0xFF808080, 1.0f, 0), plat::gfx::GfxResult::Ok);
  ASSERT_EQ(device->Present(), plat::gfx::GfxResult::Ok);
  const quill::test::Screenshot after = server.Take(*holder.GetWindow());
  ASSERT_EQ(after.width, 96u);
  EXPECT_EQ(after.At(48, 32), 0x808080u) << "the device draws again";
  EXPECT_TRUE(holder.Device()->DebugErrors().empty());
}

} // namespace
