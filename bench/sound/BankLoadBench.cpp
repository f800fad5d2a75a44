// What reading a bank costs: a writer-made bank of many items and a large data chunk,
// read by the chunk loop from memory and from a file (the stream manager over the
// game's blocking hook), with the tools' test item readers, which make their objects
// and read little more, and a media code that copies the data chunk out. Against it, in
// the same loop and alternating with it, a plain copy of the bank's bytes. MB/s of
// both, and load_over_copy, the ratio of their times.
//
// BM_BankLoadUnload: the whole of a load through the engine, LoadBank then UnloadBank
// of the same bank on the bank thread, with the media table and the audio thread's end
// of the unload, against the same plain copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/sound/WorkThenBaselineSupport.h"
#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/ISndBankMedia.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"
#include "sound/core/streaming/StreamMgr.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndBankTestItems.h"
#include "tools/sound/SndBankWriter.h"

namespace {

using quill::bench::Seconds;

constexpr uint32_t kBankID = 777;
constexpr uint32_t kItems = 20000;
constexpr uint32_t kDataBytes = 4 << 20;

// The plain copy of the bank's bytes that every load is measured against; its end.
std::chrono::steady_clock::time_point TimedCopy(std::vector<uint8_t>& copy,
                                                const std::vector<uint8_t>& bank) {
  std::memcpy(copy.data(), bank.data(), bank.size());
  benchmark::DoNotOptimize(copy.data());
  benchmark::ClobberMemory();
  return std::chrono::steady_clock::now();
}

void ReportAgainstCopy(benchmark::State& state, size_t bankSize, double loadSeconds, double copySeconds) {
  const double megabytes = static_cast<double>(bankSize) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["bank_MB"] = static_cast<double>(bankSize) / 1e6;
  state.counters["load_MBps"] = loadSeconds > 0.0 ? megabytes / loadSeconds : 0.0;
  state.counters["copy_MBps"] = copySeconds > 0.0 ? megabytes / copySeconds : 0.0;
  state.counters["load_over_copy"] = copySeconds > 0.0 ? loadSeconds / copySeconds : 0.0;
}

// Copies the data chunk out whole, as a load of kind 0 keeps it.
class CopyingMedia final : public ISndBankMedia {
public:
  SNDRESULT LoadMediaIndex(CSndBankReader& reader, uint32_t size) override { return Take(reader, size); }
  SNDRESULT ProcessDataChunk(CSndBankReader& reader, uint32_t size) override { return Take(reader, size); }
  SNDRESULT PrepareMediaFromBank(CSndBankReader& reader, uint32_t size) override {
    return Take(reader, size);
  }

private:
  SNDRESULT Take(CSndBankReader& reader, uint32_t size) {
    m_block.resize(size);
    uint32_t got = 0;
    reader.FillData(m_block.data(), size, got);
    return got == size ? SND_Success : SND_BadMediaHeader;
  }
  std::vector<uint8_t> m_block;
};

std::vector<uint8_t> WriteBank() {
  using namespace quill::tools;
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = kBankID;
  writer.Header(header);
  SndGlobalSettingsDesc settings;
  settings.stateGroups.push_back({11, 250, {{1, 2, 100}}});
  writer.GlobalSettings(settings);
  std::vector<SndMediaDesc> media;
  for (uint32_t i = 0; i < 64; ++i) {
    media.push_back({100 + i, std::vector<uint8_t>(kDataBytes / 64, static_cast<uint8_t>(i)), 0});
  }
  const SndMediaLayout layout = LayOutMedia(media, 16);
  writer.MediaIndex(layout);
  writer.MediaData(layout);
  std::vector<SndBankItemDesc> items;
  for (uint32_t i = 0; i < kItems; ++i) {
    switch (i % 3) {
    case 0:
      items.push_back(StateItem(i + 1, -1.0f, 0.0f, 0.0f, 0.0f));
      break;
    case 1: {
      SndSourceDesc source;
      source.sourceID = 100 + i % 64;
      source.fileID = kBankID;
      std::vector<uint8_t> rest = {kSndTestWithSource};
      const std::vector<uint8_t> record = SourceRecord(source);
      rest.insert(rest.end(), record.begin(), record.end());
      items.push_back(MakeItem(SndBankItemType::Sound, i + 1, rest));
      break;
    }
    default:
      items.push_back(ActionItem(i + 1, 0x4011, std::vector<uint8_t>(12, 0)));
      break;
    }
  }
  writer.Hierarchy(items);
  return writer.Bytes();
}

struct Engine {
  Engine() : engine(64 << 20) {
    quill::tools::SndTestBankItems::RegisterAll();
    reader.Init();
  }
  ~Engine() {
    reader.Term();
    quill::tools::SndTestBankItems::Reset();
    quill::tools::SndTestBankItems::UnregisterAll();
  }

  quill::tools::SndBankTestEngine engine;
  CSndBankReader reader;
  CSndBankLoader loader;
  CopyingMedia media;
};

// The stream manager with the game's blocking hook over a temporary folder.
class BankFile {
public:
  explicit BankFile(const std::vector<uint8_t>& bank) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    m_dir = pattern;
    FILE* const file = std::fopen((m_dir / (std::to_string(kBankID) + ".bnk")).c_str(), "wb");
    if (file == nullptr || std::fwrite(bank.data(), 1, bank.size(), file) != bank.size()) {
      if (file != nullptr) {
        std::fclose(file);
      }
      return;
    }
    std::fclose(file);
    SndStreamMgrSettings settings;
    SND::StreamMgr::GetDefaultSettings(settings);
    if (SND::StreamMgr::Create(settings) == nullptr) {
      return;
    }
    SndDeviceSettings device;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.poolAttributes = kSndPoolMallocMemory;
    m_ok = m_hook.Init(device) == SND_Success &&
           m_hook.SetBasePath(plat::Utf8ToUtf16(m_dir.string() + "/").c_str()) == SND_Success;
  }
  ~BankFile() {
    if (SND::ISndStreamMgr::m_pStreamMgr != nullptr) {
      SND::ISndStreamMgr::m_pStreamMgr->Destroy();
    }
    SND::StreamMgr::SetFileLocationResolver(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  bool Ok() const { return m_ok; }

  SND::ISndStdStream* Open() {
    SndFileSystemFlags flags;
    flags.codecId = kSndCodecBank;
    SND::ISndStdStream* stream = nullptr;
    if (SND::ISndStreamMgr::m_pStreamMgr->CreateStd(kBankID, &flags, SndOpenMode::Read, stream, true) !=
        SND_Success) {
      return nullptr;
    }
    return stream;
  }

private:
  std::filesystem::path m_dir;
  CSndDefaultIOHookBlocking m_hook;
  bool m_ok = false;
};

void BM_BankLoad(benchmark::State& state) {
  const bool fromFile = state.range(0) != 0;
  const std::vector<uint8_t> bank = WriteBank();
  Engine engine;
  BankFile file(bank);
  if (fromFile && !file.Ok()) {
    state.SkipWithError("bank file");
    return;
  }
  std::vector<uint8_t> copy(bank.size());
  double loadSeconds = 0.0;
  double copySeconds = 0.0;
  for (auto _ : state) {
    CSndBankObjectList objects;
    const auto loadStart = std::chrono::steady_clock::now();
    if (fromFile) {
      engine.reader.SetFile(file.Open());
    } else {
      engine.reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size()));
    }
    const SNDRESULT result =
        engine.loader.ReadBank(engine.reader, SndBankLoadKind::Load, objects, &engine.media);
    engine.reader.CloseFile();
    const auto loadEnd = std::chrono::steady_clock::now();

    const auto copyEnd = TimedCopy(copy, bank);

    if (result != SND_Success || objects.Count() != kItems) {
      state.SkipWithError("load");
      return;
    }
    objects.ReleaseAll();
    loadSeconds += Seconds(loadEnd - loadStart);
    copySeconds += Seconds(copyEnd - loadEnd);
    state.SetIterationTime(Seconds(loadEnd - loadStart));
  }
  ReportAgainstCopy(state, bank.size(), loadSeconds, copySeconds);
}

// 0: from memory; 1: from a file.
BENCHMARK(BM_BankLoad)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sound engine as the game starts it, over the bank file's stream manager.
class RunningEngine {
public:
  explicit RunningEngine(const std::vector<uint8_t>& bank) {
    const SndMemSettings memory{20};
    if (SND::MemoryMgr::Init(&memory) != SND_Success) {
      return;
    }
    m_file.emplace(bank);
    if (!m_file->Ok()) {
      return;
    }
    quill::tools::SndTestBankItems::RegisterAll();
    SndInitSettings settings;
    SND::SoundEngine::GetDefaultInitSettings(settings);
    settings.defaultPoolSize = 64 << 20;
    m_ok = SND::SoundEngine::Init(&settings, nullptr) == SND_Success;
  }
  ~RunningEngine() {
    SND::SoundEngine::Term();
    quill::tools::SndTestBankItems::Reset();
    quill::tools::SndTestBankItems::UnregisterAll();
    m_file.reset();
    SND::MemoryMgr::Term();
  }
  bool Ok() const { return m_ok; }

private:
  std::optional<BankFile> m_file;
  bool m_ok = false;
};

void BM_BankLoadUnload(benchmark::State& state) {
  const bool fromFile = state.range(0) != 0;
  const std::vector<uint8_t> bank = WriteBank();
  RunningEngine engine(bank);
  if (!engine.Ok()) {
    state.SkipWithError("engine");
    return;
  }
  // The API takes a bank in memory 16-byte aligned.
  std::unique_ptr<uint8_t, decltype(&std::free)> image(
      static_cast<uint8_t*>(std::aligned_alloc(16, (bank.size() + 15) / 16 * 16)), &std::free);
  std::memcpy(image.get(), bank.data(), bank.size());
  std::vector<uint8_t> copy(bank.size());
  double loadSeconds = 0.0;
  double copySeconds = 0.0;
  for (auto _ : state) {
    const auto loadStart = std::chrono::steady_clock::now();
    SndUniqueID bankID = kBankID;
    const SNDRESULT loaded =
        fromFile ? SND::SoundEngine::LoadBank(kBankID, kSndInvalidPoolId)
                 : SND::SoundEngine::LoadBank(image.get(), static_cast<uint32_t>(bank.size()), bankID);
    const SNDRESULT unloaded = SND::SoundEngine::UnloadBank(bankID);
    const auto loadEnd = std::chrono::steady_clock::now();

    const auto copyEnd = TimedCopy(copy, bank);

    if (loaded != SND_Success || unloaded != SND_Success) {
      state.SkipWithError("load");
      return;
    }
    loadSeconds += Seconds(loadEnd - loadStart);
    copySeconds += Seconds(copyEnd - loadEnd);
    state.SetIterationTime(Seconds(loadEnd - loadStart));
  }
  ReportAgainstCopy(state, bank.size(), loadSeconds, copySeconds);
}

// 0: from memory; 1: from a file.
BENCHMARK(BM_BankLoadUnload)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
