// Repacks a reference-encoded Ogg Vorbis file into the engine's Vorbis media:
// quill_vorbis_repack <input.ogg> <output.wem>.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/system/File.h"
#include "tools/vorbis/VorbisCodebookCollector.h"
#include "tools/vorbis/VorbisContainerWriter.h"
#include "tools/vorbis/VorbisRepacker.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: quill_vorbis_repack <input.ogg> <output.wem>\n"
               "Repacks an Ogg Vorbis file into the engine's Vorbis media.\n"
               "Supported: %s.\n",
               tools::kVorbisTableCoverage);
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc != 3) {
    PrintUsage(stderr);
    return 2;
  }
  const auto read = plat::ReadWholeFile(argv[1]);
  if (!read) {
    std::fprintf(stderr, "quill_vorbis_repack: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  tools::VorbisRepacked repacked;
  std::string error;
  if (!tools::RepackOggVorbis(std::span<const uint8_t>(*read), repacked, error)) {
    std::fprintf(stderr, "quill_vorbis_repack: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::vector<uint8_t> media = tools::WriteVorbisMedia(repacked.media);
  if (!plat::WriteWholeFile(argv[2], media)) {
    std::fprintf(stderr, "quill_vorbis_repack: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  std::printf("%u frames, %zu packets, %zu bytes\n", repacked.media.vorb.totalFrames,
              repacked.media.packets.size(), media.size());
  return 0;
}
