// Writes what the engine will play of a Vorbis media into a WAV file, for listening:
// quill_vorbis_decode <input.wem> <output.wav>.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "platform/audio/WavFileWriter.h"
#include "platform/audio/WaveFormat.h"
#include "platform/system/File.h"
#include "tools/vorbis/VorbisMediaDecode.h"
#include "tools/vorbis/VorbisMediaReader.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: quill_vorbis_decode <input.wem> <output.wav>\n"
                   "Decodes the engine's Vorbis media (as quill_vorbis_repack writes it) with the engine's\n"
                   "own decoder, once from start to end, into 16-bit PCM.\n");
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
    std::fprintf(stderr, "quill_vorbis_decode: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  tools::VorbisMedia media;
  std::string error;
  if (!tools::ReadVorbisMedia(*read, media, error)) {
    std::fprintf(stderr, "quill_vorbis_decode: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  plat::WavFileWriter wav;
  if (!wav.Open(argv[2], plat::MakePcm16Format(media.channels, media.rate, media.channelMask))) {
    std::fprintf(stderr, "quill_vorbis_decode: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  int writeError = 0;
  const auto append = [&](std::span<const int16_t> samples) {
    // WAV samples are little-endian, as this machine's are.
    errno = 0;
    if (!wav.Append(std::span(reinterpret_cast<const uint8_t*>(samples.data()), samples.size_bytes()))) {
      writeError = errno != 0 ? errno : EFBIG; // no errno: past the 4 GiB a WAV file can hold
      return false;
    }
    return true;
  };
  uint64_t frames = 0;
  if (!tools::DecodeVorbisMedia(media, append, frames, error)) {
    if (writeError != 0) {
      std::fprintf(stderr, "quill_vorbis_decode: cannot write %s: %s\n", argv[2], std::strerror(writeError));
    } else {
      std::fprintf(stderr, "quill_vorbis_decode: %s: %s\n", argv[1], error.c_str());
    }
    return 1;
  }
  std::printf("%llu frames of %u channel(s) at %u Hz\n", static_cast<unsigned long long>(frames),
              media.channels, media.rate);
  if (frames != media.vorb.totalFrames) {
    std::fprintf(stderr, "quill_vorbis_decode: %s: the media says %u frames, the decoder gave %llu\n",
                 argv[1], media.vorb.totalFrames, static_cast<unsigned long long>(frames));
  }
  return 0;
}
