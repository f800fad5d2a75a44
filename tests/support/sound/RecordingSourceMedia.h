#pragma once
// The bank manager's media as sources reach them, recorded: bound for the object's
// lifetime, it hands out media the test put in, counts what is taken and given back,
// and answers preparations as told.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sound/hierarchy/sources/SndSourceMedia.h"

namespace quill::test {

class RecordingSourceMedia {
public:
  RecordingSourceMedia() {
    s_pThis = this;
    SndBindSourceMedia(&kCalls);
  }
  ~RecordingSourceMedia() {
    SndBindSourceMedia(nullptr);
    s_pThis = nullptr;
  }
  RecordingSourceMedia(const RecordingSourceMedia&) = delete;
  RecordingSourceMedia& operator=(const RecordingSourceMedia&) = delete;

  struct Medium {
    std::vector<uint8_t> bytes;
    CSndUsageSlot* slot = nullptr;
  };
  std::map<SndUniqueID, Medium> media;
  std::map<SndUniqueID, SNDRESULT> prepareAnswers; // SND_Success when absent
  std::vector<std::string> calls;
  std::vector<SndSourceMediaInfo> prepared;

private:
  static const uint8_t* GetMedia(SndUniqueID id, uint32_t& size, CSndUsageSlot*& slot) {
    s_pThis->calls.push_back("get " + std::to_string(id));
    const auto found = s_pThis->media.find(id);
    if (found == s_pThis->media.end()) {
      return nullptr;
    }
    size = static_cast<uint32_t>(found->second.bytes.size());
    slot = found->second.slot;
    return found->second.bytes.data();
  }
  static void ReleaseMedia(SndUniqueID id) { s_pThis->calls.push_back("release " + std::to_string(id)); }
  static SNDRESULT PrepareMedia(const SndSourceMediaInfo& media) {
    s_pThis->calls.push_back("prepare " + std::to_string(media.mediaID));
    s_pThis->prepared.push_back(media);
    const auto answer = s_pThis->prepareAnswers.find(media.mediaID);
    return answer != s_pThis->prepareAnswers.end() ? answer->second : SND_Success;
  }
  static void UnprepareMedia(SndUniqueID id) { s_pThis->calls.push_back("unprepare " + std::to_string(id)); }

  static inline RecordingSourceMedia* s_pThis = nullptr;
  static constexpr SndSourceMediaCalls kCalls{&GetMedia, &ReleaseMedia, &PrepareMedia, &UnprepareMedia};
};

} // namespace quill::test
