// Repacks a reference-encoded Ogg Vorbis file into the engine's Vorbis media:
// quill_vorbis_repack <input.ogg> <output.wem>.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tools/cli/ToolCommandLine.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"

namespace {

constexpr char kTool[] = "quill_vorbis_repack";

} // namespace

int main(int argc, char** argv) {
  const std::string usage = std::string("usage: quill_vorbis_repack <input.ogg> <output.wem>\n"
                                        "Repacks an Ogg Vorbis file into the engine's Vorbis media.\n"
                                        "Supported: ") +
                            tools::kVorbisTableCoverage + ".\n";
  if (const int code = tools::HandleUsage(argc, argv, 2, usage); code >= 0) {
    return code;
  }
  const auto read = tools::ReadToolInput(kTool, argv[1]);
  if (!read) {
    return 1;
  }
  tools::VorbisRepacked repacked;
  std::string error;
  if (!tools::RepackOggVorbis(std::span<const uint8_t>(*read), repacked, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kTool, argv[1], error.c_str());
    return 1;
  }
  const std::vector<uint8_t> media = tools::WriteVorbisMedia(repacked.media);
  if (!tools::WriteToolOutput(kTool, argv[2], media)) {
    return 1;
  }
  std::printf("%u frames, %zu packets, %zu bytes\n", repacked.media.vorb.totalFrames,
              repacked.media.packets.size(), media.size());
  return 0;
}
