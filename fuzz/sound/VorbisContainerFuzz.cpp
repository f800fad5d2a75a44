// Any bytes as Vorbis media of a bank: the container's header, "vorb" record, seek table
// and set-up, then the source that plays it, pulled as a voice pulls it, with its loops
// and a return from virtual through the seek table (SourceFuzzInput.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/sound/SourceFuzzInput.h"
#include "sound/sources/vorbis/CSndVorbisSetupCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quill::fuzz::SourceFuzzServices services;
  quill::fuzz::RunSourceInput(data, size, true);
  if (SND::CSndVorbisSetupCache::Count() != 0) {
    __builtin_trap(); // a set-up outlived its voice
  }
  return 0;
}
