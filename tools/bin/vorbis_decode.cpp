// Writes what the engine will play of a Vorbis media into a WAV file, for listening:
// quill_vorbis_decode <input.wem> <output.wav>.
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>

#include "platform/audio/WavFileWriter.h"
#include "platform/audio/WaveFormat.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/vorbis/VorbisMediaDecode.h"
#include "tools/vorbis/VorbisMediaReader.h"

namespace {

// Reads a media image, decodes it, and streams the samples through a callback into a WAV file. The
// media is parsed before the output is opened, because the WAV header needs its channels, rate and
// mask. Only a run that reaches Commit completes the output.
constexpr char kTool[] = "quill_vorbis_decode";
constexpr char kUsage[] =
    "usage: quill_vorbis_decode <input.wem> <output.wav>\n"
    "Decodes the engine's Vorbis media (as quill_vorbis_repack writes it) with the engine's\n"
    "own decoder, once from start to end, into 16-bit PCM.\n";

} // namespace

int main(int argc, char** argv) {
  if (const int code = tools::HandleUsage(argc, argv, 2, kUsage); code >= 0) {
    return code;
  }
  // Tested before the output is opened, since writing over the input would destroy it.
  if (tools::OutputIsInput(kTool, argv[1], argv[2])) {
    return 2;
  }
  const auto read = tools::ReadToolInput(kTool, argv[1]);
  if (!read) {
    return 1;
  }
  tools::VorbisMedia media;
  std::string error;
  if (!tools::ReadVorbisMedia(*read, media, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kTool, argv[1], error.c_str());
    return 1;
  }
  tools::ToolOutputFile output(argv[2]);
  plat::WavFileWriter wav;
  if (!wav.Open(output.WritingPath(), plat::MakePcm16Format(media.channels, media.rate, media.channelMask))) {
    tools::ReportWriteFailure(kTool, argv[2], errno);
    return 1;
  }
  // DecodeVorbisMedia returns false both for bad media and for a failed append; a value other than
  // 0 here tells that the write was at fault.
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
      tools::ReportWriteFailure(kTool, argv[2], writeError);
    } else {
      std::fprintf(stderr, "%s: %s: %s\n", kTool, argv[1], error.c_str());
    }
    return 1;
  }
  // The WAV file is closed before the commit, so no writer still has it open.
  wav.Close();
  if (!output.Commit()) {
    tools::ReportWriteFailure(kTool, argv[2], errno);
    return 1;
  }
  std::printf("%llu frames of %u channel(s) at %u Hz\n", static_cast<unsigned long long>(frames),
              media.channels, media.rate);
  // A differing count is only noted on standard error: the output is already committed and the
  // exit code stays 0.
  if (frames != media.vorb.totalFrames) {
    std::fprintf(stderr, "%s: %s: the media says %u frames, the decoder gave %llu\n", kTool, argv[1],
                 media.vorb.totalFrames, static_cast<unsigned long long>(frames));
  }
  return 0;
}
