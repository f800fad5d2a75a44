// Repacks a reference-encoded Ogg Vorbis file into the engine's Vorbis media:
// quill_vorbis_repack <input.ogg> <output.wem> [<loop start> <loop end>].
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/cli/ToolCommandLine.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"

namespace {

constexpr char kTool[] = "quill_vorbis_repack";

// Digits must fill the whole text: from_chars skips no leading space and takes no sign for an
// unsigned value, `at != end` turns away "12x", and 4294967296 fails as out of range instead of
// wrapping.
std::optional<uint32_t> FrameNumber(const char* text) {
  uint32_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [at, failure] = std::from_chars(text, end, value);
  if (failure != std::errc() || at != end || at == text) {
    return std::nullopt;
  }
  return value;
}

} // namespace

int main(int argc, char** argv) {
  const std::string usage =
      std::string("usage: quill_vorbis_repack <input.ogg> <output.wem> [<loop start> <loop end>]\n"
                  "Repacks an Ogg Vorbis file into the engine's Vorbis media. The loop region is in\n"
                  "frames, both ends inclusive; without one the media loops whole.\n"
                  "Supported: ") +
      tools::kVorbisTableCoverage + ".\n";
  // Past this check argc is 3 or 5, so argv[1] and argv[2] exist and a loop comes with both its
  // ends or not at all.
  if (const int code = tools::HandleUsage(argc, argv, {2, 4}, usage); code >= 0) {
    return code;
  }
  std::optional<tools::MediaLoop> loop;
  if (argc == 5) {
    const std::optional<uint32_t> start = FrameNumber(argv[3]);
    const std::optional<uint32_t> end = FrameNumber(argv[4]);
    if (!start || !end) {
      // One bad number is named per run: the start if it failed, otherwise the end.
      std::fprintf(stderr, "%s: the loop %s \"%s\" is not a frame number\n", kTool, start ? "end" : "start",
                   start ? argv[4] : argv[3]);
      return 2;
    }
    loop = tools::MediaLoop{*start, *end};
  }
  // Comes before the input is read, so a refusal leaves both files as they were.
  if (tools::OutputIsInput(kTool, argv[1], argv[2])) {
    return 2;
  }
  const auto read = tools::ReadToolInput(kTool, argv[1]);
  if (!read) {
    return 1;
  }
  tools::VorbisRepacked repacked;
  std::string error;
  // The loop is set on the repacked media, so the order matters; `||` skips it when repacking
  // fails, and `error` then holds the first failure.
  if (!tools::RepackOggVorbis(std::span<const uint8_t>(*read), repacked, error) ||
      !tools::SetVorbisLoop(repacked, loop, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kTool, argv[1], error.c_str());
    return 1;
  }
  // The media is complete in memory before the output is touched, so a failed repack writes
  // nothing.
  const std::vector<uint8_t> media = tools::WriteVorbisMedia(repacked.media);
  if (!tools::WriteToolOutput(kTool, argv[2], media)) {
    return 1;
  }
  std::printf("%u frames, %zu packets, %zu bytes\n", repacked.media.vorb.totalFrames,
              repacked.media.packets.size(), media.size());
  return 0;
}
