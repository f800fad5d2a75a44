#pragma once

#include "platform/audio/AudioTypes.h"
#include "platform/system/File.h"

#include <cstdint>
#include <span>
#include <string>

namespace plat {

// Writes 16-bit PCM into a WAVE file. The sizes in the header are brought up to date
// with every append, so the file is whole at any moment, even if the program dies.
class WavFileWriter {
public:
  // Creates or empties the file and writes the header of an empty recording.
  bool Open(const std::string& path, const WaveFormat& format);
  bool IsOpen() const { return file_.IsOpen(); }
  // Appends whole frames. A recording that would pass the 4 GiB a WAVE file can
  // describe stops there: the rest is dropped and false returned.
  bool Append(std::span<const std::uint8_t> frames);
  // Adds whole frames sample by sample (held to the 16-bit range) to what the recording
  // holds from `offset` bytes into its data, appending what goes past its end (after
  // silence up to `offset`, when that lies past it). The same limit as Append.
  bool MixAt(std::uint64_t offset, std::span<const std::uint8_t> frames);
  std::uint32_t DataBytes() const { return dataBytes_; }
  // The system's error number for the last open, append or mix that failed.
  int LastError() const { return lastError_; }
  void Close() { file_.Close(); }

private:
  File file_;
  std::uint32_t headerBytes_ = 0;
  std::uint32_t dataBytes_ = 0;
  std::uint16_t blockAlign_ = 1;
  int lastError_ = 0;
};

} // namespace plat
