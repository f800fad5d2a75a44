// Any bytes as a streamed file of PCM, ADPCM or Vorbis media, read in stream buffers of
// any size: the header across buffers, then the source that plays it, pulled as a voice
// pulls it (StreamedMediaFuzzInput.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/sound/StreamedMediaFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quill::fuzz::SourceFuzzServices services;
  quill::fuzz::RunStreamedInput(data, size);
  return 0;
}
