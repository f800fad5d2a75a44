#pragma once
// What a sound-like node plays: media in a bank, a streamed file (by ID or by a copied
// file name), media the game gave in memory, or a source plug-in.

#include <cstdint>

#include "sound/core/SndSourceFlags.h"
#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"
#include "sound/hierarchy/sources/SndSourceMedia.h"

class CSndSource {
public:
  CSndSource() = default;
  // Frees a copied file name.
  virtual ~CSndSource();
  CSndSource(const CSndSource&) = delete;
  CSndSource& operator=(const CSndSource&) = delete;

  // Each clears the source first and marks it set.
  void SetSource(uint32_t codecID, SndUniqueID sourceID, uint32_t fileID, uint32_t offset, uint32_t size,
                 uint32_t flags);
  void SetSourceFromMemory(uint32_t codecID, const void* data, SndUniqueID sourceID, uint32_t fileID,
                           uint32_t offset, uint32_t size, uint32_t flags);
  // Streamed from the file of that name, copied into the default pool (no copy when the
  // pool has no room).
  void SetSourceFromFile(SndUniqueID sourceID, uint32_t codecID, const char16_t* fileName, bool flagA,
                         bool flagB);
  void SetSourcePlugin(SndUniqueID effectID);
  // Frees a copied file name; nothing is set afterwards.
  void Clear();
  // A copy from the default pool, with a file name of its own; null when the pool has
  // no room for either.
  [[nodiscard]] CSndSource* Clone() const;

  // Media in memory, else the bank manager's medium of the source ID with a reference
  // taken and, when the medium is a loaded bank's, that bank's slot for the playing
  // instance to hold. `data` is null when there are no media.
  void GetDataPtr(const uint8_t*& data, uint32_t& size, CSndUsageSlot*& slot) const;
  // Gives back what GetDataPtr took of the bank manager.
  void ReleaseDataPtr() const;
  // Media of a size that do not lie in memory are prepared by the bank manager: its
  // result; SND_Success otherwise.
  SNDRESULT PrepareData();
  // Gives back what the last preparation still held took, whatever the source has become
  // since; nothing when none holds anything.
  void UnPrepareData();

  SndUniqueID GetSourceID() const { return m_sourceID; }
  uint32_t GetFileID() const { return m_fileID; }
  uint32_t GetOffset() const { return m_offset; }
  uint32_t GetSize() const { return m_size; }
  uint32_t GetFlags() const { return m_flags; }
  uint32_t GetCodecID() const { return m_codecID; }
  uint32_t GetLocation() const { return (m_flags & kSndSourceLocationMask) >> kSndSourceLocationShift; }
  bool IsSet() const { return (m_flags & kSndSourceIsSet) != 0; }
  // Set, and with the place of its media: a source a bank listed without that place
  // waits for a later bank to complete it.
  bool IsComplete() const { return IsSet() && GetLocation() != 0; }
  // Null unless given by file name.
  const char16_t* GetFileName() const { return m_pFileName; }
  // Null unless given in memory.
  const void* GetMemory() const { return m_pMemory; }

private:
  void SetLocation(uint32_t location);
  SndSourceMediaInfo MediaInfo() const;

  SndUniqueID m_sourceID = kSndSourceNone;
  uint32_t m_fileID = kSndSourceNone;
  uint32_t m_offset = 0;
  uint32_t m_size = 0;
  uint32_t m_flags = 0;
  const void* m_pMemory = nullptr;
  char16_t* m_pFileName = nullptr; // owned
  uint32_t m_codecID = kSndSourceNone;
  // The medium each preparation still held took, the latest last. A later bank may
  // complete the source between a preparation and its undoing, with a size where it had
  // none or another medium: the undoing gives back what was taken, not what is set now.
  SndPoolArray<SndUniqueID> m_prepared;
};
