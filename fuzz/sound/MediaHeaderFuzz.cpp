// Any bytes as PCM or ADPCM media of a bank: the RIFF/WAVE header, its markers and loop,
// then the source that plays it, pulled as a voice pulls it (SourceFuzzInput.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/sound/SourceFuzzInput.h"
#include "sound/sources/base/SndMediaHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quill::fuzz::SourceFuzzServices services;
  if (size > 3) {
    // The header reader alone, on the bytes after the frame's first byte.
    SndMediaHeader header;
    header.wantsMarkers = true;
    header.wantsLoop = true;
    header.wantsVorb = true;
    if (ParseMediaHeader(data + 1, static_cast<uint32_t>(size - 1), header) == SND_Success) {
      if (header.dataOffset > size - 1) {
        __builtin_trap(); // the "data" payload starts past the bytes read
      }
      for (uint32_t i = 0; i < header.markers.count; ++i) {
        const char* label = header.markers.markers[i].label;
        while (label != nullptr && *label != '\0') {
          ++label;
        }
      }
      header.markers.Free();
    }
  }
  quill::fuzz::RunSourceInput(data, size, false);
  return 0;
}
