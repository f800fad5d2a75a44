#pragma once
// The stream manager's singleton: the device table and the creation of streams, which
// it sets up over their device and hands to it.

#include "sound/core/streaming/StreamMgr.h"

class CSndDeviceBase;
struct SndOpenRecord;

class CSndStreamMgr final : public SND::ISndStreamMgr {
public:
  ~CSndStreamMgr() override = default;

  SNDRESULT Destroy() override;
  void* GetStreamMgrProfile() override { return nullptr; }
  SNDRESULT CreateStd(uint32_t fileId, SndFileSystemFlags* flags, SndOpenMode openMode,
                      SND::ISndStdStream*& out, bool syncOpen) override;
  SNDRESULT CreateStd(const char16_t* fileName, SndFileSystemFlags* flags, SndOpenMode openMode,
                      SND::ISndStdStream*& out, bool syncOpen) override;
  SNDRESULT CreateAuto(uint32_t fileId, SndFileSystemFlags* flags, const SndAutoStmHeuristics& heuristics,
                       const SndAutoStmBufSettings* bufferSettings, SND::ISndAutoStream*& out,
                       bool syncOpen) override;
  SNDRESULT CreateAuto(const char16_t* fileName, SndFileSystemFlags* flags,
                       const SndAutoStmHeuristics& heuristics, const SndAutoStmBufSettings* bufferSettings,
                       SND::ISndAutoStream*& out, bool syncOpen) override;

private:
  // What a stream is asked for: by name when `fileName` is set, else by `fileId`.
  struct Request {
    const char16_t* fileName = nullptr;
    uint32_t fileId = 0;
    SndFileSystemFlags* flags = nullptr;
    SndOpenMode openMode = SndOpenMode::Read;
    bool syncOpen = false;
    bool automatic = false;
  };
  SNDRESULT Open(const Request& request, SndFileDesc& desc, bool& opened, CSndDeviceBase*& device);
  static SndOpenRecord* MakeOpenRecord(const Request& request);
  // Opens the file (or leaves the open to the device) and has `make` create the stream
  // over it; what the resolver opened is closed again when `make` fails.
  template <class Make> SNDRESULT CreateStream(const Request& request, Make make);
  SNDRESULT CreateAutoStream(const Request& request, const SndAutoStmHeuristics& heuristics,
                             const SndAutoStmBufSettings* bufferSettings, SND::ISndAutoStream*& out);
  SNDRESULT CreateStdStream(const Request& request, SND::ISndStdStream*& out);
};
