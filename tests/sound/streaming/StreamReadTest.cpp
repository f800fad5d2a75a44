// Streams over real files in a temporary folder, through the game's hook: standard
// requests and automatic streams, read to the end and looped.
#include "sound/core/streaming/CSndFilePackageLowLevelIOBlocking.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/system/CodePage.h"
#include "support/TempDir.h"
#include "support/sound/StreamingFixture.h"
#include "tools/streaming/SndFilePackageWriter.h"

namespace {

using quill::test::StreamingTest;
using quill::test::TempDir;
using quill::tools::PatternBytes;

// An empty file, a single byte, exactly one transfer, and six full transfers with a short seventh.
// Each size is also the file's ID, so 16384.wav holds 16,384 bytes.
constexpr uint32_t kSizes[] = {0, 1, 16384, 100000};

// Here a real device does the reading: the manager asks the hook to find a file, and the device
// then moves its bytes through the same hook. Tests compare what arrives with PatternBytes(start,
// count), where start is the offset in the file.
class StreamReadTest : public StreamingTest {
protected:
  void SetUp() override {
    StreamingTest::SetUp();
    for (const uint32_t size : kSizes) {
      const std::vector<uint8_t> bytes = PatternBytes(0, size);
      dir.Write("sfx/" + std::to_string(size) + ".wav", std::string(bytes.begin(), bytes.end()));
    }
    ASSERT_EQ(hook.SetBasePath(plat::Utf8ToUtf16(dir.Str() + "/").c_str()), SND_Success);
    // The files were written under sfx/ in lower case, so every open by ID in these tests also
    // depends on the lookup that ignores case.
    ASSERT_EQ(hook.SetAudioSrcPath(u"SFX/"), SND_Success) << "folders resolve without regard to case";
    ASSERT_EQ(hook.Init(DeviceSettings()), SND_Success);
  }
  void TearDown() override {
    // The device does its transfers through the hook, so it goes before the hook's packages are
    // unloaded, and both go before the base fixture ends the manager.
    SND::StreamMgr::DestroyDevice(hook.DeviceId());
    hook.UnloadAllFilePackages();
    StreamingTest::TearDown();
  }

  // Returns new flags for each use, because creating a stream writes into the flags it is given.
  static SndFileSystemFlags Sound() {
    SndFileSystemFlags flags;
    flags.codecId = 1; // "%u.wav"
    return flags;
  }

  // Declared before the hook and so destroyed after it: the folder object outlives whatever the
  // hook still holds.
  TempDir dir;
  CSndFilePackageLowLevelIOBlocking hook;
};

TEST_F(StreamReadTest, StandardReadsWholeFilesInTransfersOfTheGranularity) {
  for (const uint32_t size : kSizes) {
    SndFileSystemFlags flags = Sound();
    SND::ISndStdStream* stream = nullptr;
    ASSERT_EQ(mgr->CreateStd(size, &flags, SndOpenMode::Read, stream, true), SND_Success) << size;
    // Asking for 100 bytes more than the file has makes each read run into the end, so `out` has
    // to come back as the file's size.
    std::vector<uint8_t> got(size + 100, 0xEE);
    uint32_t out = 0;
    ASSERT_EQ(stream->Read(got.data(), size + 100, true, 50, 700.0f, out), SND_Success) << size;
    EXPECT_EQ(out, size);
    // Shrinking a vector keeps its storage, so data() is still a real pointer in the next Read
    // even for the empty file. A null buffer would be refused.
    got.resize(out);
    EXPECT_EQ(got, PatternBytes(0, size)) << size;
    bool eof = false;
    EXPECT_EQ(stream->GetPosition(&eof), size);
    // At the end there is nothing more: success with nothing read.
    EXPECT_EQ(stream->Read(got.data() + 0, 16, true, 50, 0.0f, out), SND_Success);
    EXPECT_EQ(out, 0u);
    stream->GetPosition(&eof);
    EXPECT_TRUE(eof);
    stream->Destroy();
  }
}

TEST_F(StreamReadTest, StandardReadsFollowSetPosition) {
  SndFileSystemFlags flags = Sound();
  SND::ISndStdStream* stream = nullptr;
  ASSERT_EQ(mgr->CreateStd(100000u, &flags, SndOpenMode::Read, stream, false), SND_Success);
  // The moves run in order, each from where the last one left the stream: 50,000, then 1,000 back
  // to 49,000, then 100 before the end at 99,900. Going 100,001 back from the end would land at
  // -1, and 3 is no move method, so both are refused and the position stays.
  struct Move {
    int64_t offset;
    SndMoveMethod method;
    SNDRESULT result;
    uint64_t position;
  } const moves[] = {
      {50000, SndMoveMethod::Begin, SND_Success, 50000},
      {-1000, SndMoveMethod::Current, SND_Success, 49000},
      {-100, SndMoveMethod::End, SND_Success, 99900},
      {-100001, SndMoveMethod::End, SND_InvalidParameter, 99900},
      {0, static_cast<SndMoveMethod>(3), SND_InvalidParameter, 99900},
  };
  for (const Move& m : moves) {
    int64_t real = 0;
    EXPECT_EQ(stream->SetPosition(m.offset, m.method, &real), m.result);
    EXPECT_EQ(stream->GetPosition(nullptr), m.position);
  }
  std::vector<uint8_t> got(500);
  uint32_t out = 0;
  ASSERT_EQ(stream->Read(got.data(), 500, true, 10, 0.0f, out), SND_Success);
  ASSERT_EQ(out, 100u) << "a read is cut at the end of the file";
  got.resize(out);
  EXPECT_EQ(got, PatternBytes(99900, 100));
  EXPECT_EQ(stream->GetStatus(), SndStmStatus::Completed);
  uint32_t dataSize = 0;
  // GetData gives the buffer of the last request and the bytes really read, 100 and not the 500
  // asked for. Shrinking `got` did not move its storage, so the pointers still match.
  EXPECT_EQ(stream->GetData(dataSize), got.data());
  EXPECT_EQ(dataSize, 100u);

  // Bad requests are refused without touching the stream.
  EXPECT_EQ(stream->Read(nullptr, 4, true, 10, 0.0f, out), SND_InvalidParameter);
  EXPECT_EQ(stream->Read(got.data(), 4, true, 101, 0.0f, out), SND_InvalidParameter);
  EXPECT_EQ(stream->Read(got.data(), 4, true, 10, -1.0f, out), SND_InvalidParameter);
  stream->Destroy();
}

// The end-of-file flag says whether a read met the end of the file: a read of nothing
// from the middle of a file did not.
TEST_F(StreamReadTest, TheEndOfFileFlagSaysWhetherAReadMetTheEnd) {
  // The file has 16,384 bytes, so from 16,000 there are 384 left: a read of 384 just meets the
  // end, and one of 1,000 is cut to 384. Reading nothing sets the flag at 16,384 but not at 0 or
  // 16,000.
  struct Case {
    const char* what;
    uint32_t position;
    uint32_t size;
    uint32_t read;
    bool endOfFile;
  } const cases[] = {
      {"nothing asked at the start", 0, 0, 0, false},   {"nothing asked in the middle", 16000, 0, 0, false},
      {"a read inside the file", 16000, 16, 16, false}, {"a read up to the end", 16000, 384, 384, true},
      {"a read past the end", 16000, 1000, 384, true},  {"nothing asked at the end", 16384, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndFileSystemFlags flags = Sound();
    SND::ISndStdStream* stream = nullptr;
    ASSERT_EQ(mgr->CreateStd(16384u, &flags, SndOpenMode::Read, stream, true), SND_Success);
    ASSERT_EQ(stream->SetPosition(c.position, SndMoveMethod::Begin, nullptr), SND_Success);
    // The extra byte keeps data() from being null when the case asks for nothing, since Read
    // refuses a null buffer.
    std::vector<uint8_t> got(c.size + 1);
    uint32_t out = 0;
    EXPECT_EQ(stream->Read(got.data(), c.size, true, 50, 0.0f, out), SND_Success);
    EXPECT_EQ(out, c.read);
    // Starts as the opposite of what is wanted, so GetPosition must really write the flag.
    bool endOfFile = !c.endOfFile;
    EXPECT_EQ(stream->GetPosition(&endOfFile), c.position + c.read);
    EXPECT_EQ(endOfFile, c.endOfFile);
    stream->Destroy();
  }
}

TEST_F(StreamReadTest, WrittenBytesReadBack) {
  SND::ISndStdStream* writer = nullptr;
  // The reader below opens plain new.bin, so `out/..` has to cancel out when the name is resolved.
  ASSERT_EQ(mgr->CreateStd(u"out/../new.bin", nullptr, SndOpenMode::WriteOverwrite, writer, true),
            SND_Success);
  std::vector<uint8_t> bytes = PatternBytes(3, 40000);
  uint32_t out = 0;
  // The write blocks until its three transfers are done (16,384 + 16,384 + 7,232), so all the
  // bytes are written before the writer is destroyed and the reader opens the file.
  ASSERT_EQ(writer->Write(bytes.data(), 40000, true, 50, 0.0f, out), SND_Success);
  EXPECT_EQ(writer->GetPosition(nullptr), 40000u);
  writer->Destroy();
  SND::ISndStdStream* reader = nullptr;
  ASSERT_EQ(mgr->CreateStd(u"new.bin", nullptr, SndOpenMode::Read, reader, true), SND_Success);
  std::vector<uint8_t> got(40000);
  ASSERT_EQ(reader->Read(got.data(), 40000, true, 50, 0.0f, out), SND_Success);
  EXPECT_EQ(got, bytes);
  reader->Destroy();
}

TEST_F(StreamReadTest, AutomaticStreamsDeliverEveryFileInOrder) {
  for (const uint32_t size : kSizes) {
    SndFileSystemFlags flags = Sound();
    SND::ISndAutoStream* stream = nullptr;
    SndAutoStmHeuristics h;
    h.throughput = 1000.0f;
    ASSERT_EQ(mgr->CreateAuto(size, &flags, h, nullptr, stream, true), SND_Success) << size;
    ASSERT_EQ(stream->Start(), SND_Success);
    SNDRESULT last = SND_Fail;
    // Asking for one byte more than the file holds makes Drain go on until the stream itself
    // reports the end. The empty file must get there too, with no bytes at all.
    const std::vector<uint8_t> got = Drain(stream, size + 1, &last);
    EXPECT_EQ(got, PatternBytes(0, size)) << size;
    EXPECT_EQ(last, SND_NoMoreData) << size;
    void* buffer = nullptr;
    uint32_t out = 0;
    // This is a blocking call, and it must return at once with the end rather than wait for data
    // that will not come.
    EXPECT_EQ(stream->GetBuffer(buffer, out, true), SND_NoMoreData) << "nothing follows the end";
    EXPECT_EQ(stream->ReleaseBuffer(), SND_Fail) << "nothing is handed out";
    stream->Destroy();
  }
}

TEST_F(StreamReadTest, LoopedAutomaticStreamsWrapToTheLoopStart) {
  // The first row loops the whole file and gives an end far past it, the second starts on a
  // transfer boundary, and the third starts inside one, at 1,000.
  struct Loop {
    uint32_t start;
    uint32_t end;
  } const loops[] = {{0, 0xFFFFFFFF}, {16384, 100000}, {1000, 100000}};
  for (const Loop& loop : loops) {
    SndFileSystemFlags flags = Sound();
    SND::ISndAutoStream* stream = nullptr;
    SndAutoStmHeuristics h;
    h.throughput = 500.0f;
    h.loopStart = loop.start;
    h.loopEnd = loop.end;
    ASSERT_EQ(mgr->CreateAuto(100000u, &flags, h, nullptr, stream, true), SND_Success);
    SndAutoStmHeuristics kept;
    stream->GetHeuristics(kept);
    EXPECT_EQ(kept.loopEnd, 100000u) << "the loop end never passes the file's end";
    ASSERT_EQ(stream->Start(), SND_Success);
    // Three times round the loop.
    const uint32_t first = 100000;
    // The first pass runs from 0 whatever the loop start is, and the later ones run from the loop
    // start. With a start of 1,000 that makes 100,000 + 2 x 99,000 = 298,000 bytes.
    const uint32_t round = 100000 - loop.start;
    const std::vector<uint8_t> got = Drain(stream, first + 2 * round);
    std::vector<uint8_t> want = PatternBytes(0, first);
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> again = PatternBytes(loop.start, round);
      want.insert(want.end(), again.begin(), again.end());
    }
    // Drain returns whole buffers and may go past the amount asked for, so only the expected
    // length is compared. The size has to be asserted first, or std::equal could read beyond
    // `got`.
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "loop from " << loop.start;
    stream->Destroy();
  }
}

TEST_F(StreamReadTest, SetPositionRebuffersFromTheNewPositionAndKeepsTheLoop) {
  SndFileSystemFlags flags = Sound();
  SND::ISndAutoStream* stream = nullptr;
  SndAutoStmHeuristics h;
  h.loopEnd = 100000;
  ASSERT_EQ(mgr->CreateAuto(100000u, &flags, h, nullptr, stream, true), SND_Success);
  ASSERT_EQ(stream->Start(), SND_Success);
  int64_t real = 0;
  // The stream is already running and may have buffered bytes from the start of the file. None of
  // them may reach the client after the move.
  ASSERT_EQ(stream->SetPosition(60000, SndMoveMethod::Begin, &real), SND_Success);
  EXPECT_EQ(real, 60000);
  // From 60,000 there are 40,000 bytes to the loop end, and the next 16,384 must come from
  // position 0, which shows that the move left the loop in place.
  std::vector<uint8_t> got = Drain(stream, 40000 + 16384);
  ASSERT_GE(got.size(), 40000u + 16384);
  got.resize(40000 + 16384);
  std::vector<uint8_t> want = PatternBytes(60000, 40000);
  const std::vector<uint8_t> wrapped = PatternBytes(0, 16384);
  want.insert(want.end(), wrapped.begin(), wrapped.end());
  EXPECT_EQ(got, want);
  stream->Destroy();
}

// A language-specific file's ID names a file of each language: the bytes a device keeps
// for a later stream of the same ID must not answer for another language's file.
TEST_F(StreamReadTest, CachedBytesOfOneLanguageAreNotServedForAnother) {
  constexpr uint32_t kSize = 20000;
  const std::vector<uint8_t> english = PatternBytes(0, kSize);
  const std::vector<uint8_t> french = PatternBytes(333, kSize);
  dir.Write("sfx/en/7.wav", std::string(english.begin(), english.end()));
  dir.Write("sfx/fr/7.wav", std::string(french.begin(), french.end()));
  // The device made in SetUp has other settings, so it is destroyed before Init makes a new one.
  // TearDown asks the hook for its device ID, so it destroys the new one.
  SND::StreamMgr::DestroyDevice(hook.DeviceId());
  SndDeviceSettings settings = DeviceSettings();
  settings.cacheRatio = 2.0f;
  ASSERT_EQ(hook.Init(settings), SND_Success);

  // Both calls open ID 7 with the same flags and heuristics. What differs is the language folder
  // set on the hook, so a cache that went by the ID alone would return the first call's bytes to
  // the second.
  const auto readWhole = [&](const char16_t* language) {
    EXPECT_EQ(hook.SetLangSpecificDirName(language), SND_Success);
    SndFileSystemFlags flags = Sound();
    flags.isLanguageSpecific = true;
    SndAutoStmHeuristics h;
    h.throughput = 1000.0f;
    SND::ISndAutoStream* stream = nullptr;
    EXPECT_EQ(mgr->CreateAuto(7u, &flags, h, nullptr, stream, true), SND_Success);
    // Stays empty if the stream could not be created, so the comparison outside fails instead of
    // the lambda using a null stream.
    std::vector<uint8_t> got;
    if (stream != nullptr) {
      EXPECT_EQ(stream->Start(), SND_Success);
      got = Drain(stream, kSize);
      stream->Destroy();
    }
    return got;
  };
  EXPECT_TRUE(readWhole(u"en/") == english);
  // The game changes its language; the English bytes are still in the device's buffers.
  EXPECT_TRUE(readWhole(u"fr/") == french) << "the French file, not the English one kept from before";
}

TEST_F(StreamReadTest, MissingFilesAreReported) {
  SndFileSystemFlags flags = Sound();
  SND::ISndStdStream* std = nullptr;
  // No file in the folder is called 5.wav, and the resolver's result must reach the caller both
  // for an ID and for a name.
  EXPECT_EQ(mgr->CreateStd(5u, &flags, SndOpenMode::Read, std, true), SND_FileNotFound);
  SND::ISndAutoStream* automatic = nullptr;
  EXPECT_EQ(mgr->CreateAuto(u"nothing.ogg", &flags, SndAutoStmHeuristics{}, nullptr, automatic, true),
            SND_FileNotFound);
  EXPECT_EQ(std, nullptr);
  EXPECT_EQ(automatic, nullptr);
}

TEST_F(StreamReadTest, PackagesAreAskedFirstAndKeepTheirHandle) {
  // Two entries share ID 7 and differ in their language, 0 or 3. The package is loaded with
  // language 3, so a language-specific open must find the 500 bytes and a plain one the 70,000.
  std::vector<quill::tools::SndPackageFile> files;
  files.push_back({100000, 0, false, PatternBytes(5, 3000)}); // shadows the plain file of that ID
  files.push_back({7, 0, false, PatternBytes(9, 70000)});
  files.push_back({7, 3, false, PatternBytes(11, 500)});
  // The ID comes from the name without its extension, while the stream is opened as Init.bnk, so
  // the lookup has to drop the .bnk before it makes the ID.
  files.push_back({SndFileNameId(u"Init"), 0, true, PatternBytes(13, 4096)});
  const std::vector<uint8_t> package = quill::tools::WriteFilePackage(files, 2048);
  dir.Write("pack.qfp", std::string(package.begin(), package.end()));
  ASSERT_EQ(hook.LoadFilePackage(u"pack.qfp", 3), SND_Success);

  struct Case {
    uint32_t id;
    bool byName;
    bool language;
    std::vector<uint8_t> want;
  } const cases[] = {
      {100000, false, false, PatternBytes(5, 3000)}, {7, false, false, PatternBytes(9, 70000)},
      {7, false, true, PatternBytes(11, 500)},       {0, true, false, PatternBytes(13, 4096)},
      {16384, false, false, PatternBytes(0, 16384)}, // not in the package: the plain file
  };
  for (const Case& c : cases) {
    SndFileSystemFlags flags = Sound();
    flags.isLanguageSpecific = c.language;
    if (c.byName) {
      flags.codecId = kSndCodecBank;
    }
    SND::ISndStdStream* stream = nullptr;
    const SNDRESULT created = c.byName ? mgr->CreateStd(u"Init.bnk", &flags, SndOpenMode::Read, stream, true)
                                       : mgr->CreateStd(c.id, &flags, SndOpenMode::Read, stream, true);
    ASSERT_EQ(created, SND_Success) << c.id;
    const uint32_t blockSize = stream->GetBlockSize();
    // Rounds the buffer up to whole blocks, as requests must be: with blocks of 2,048 the 3,000
    // bytes need 4,096 and the 70,000 need 71,680. The read is still cut at the file's real end,
    // so `out` is the exact size.
    std::vector<uint8_t> got((c.want.size() + blockSize - 1) / blockSize * blockSize);
    uint32_t out = 0;
    ASSERT_EQ(stream->Read(got.data(), static_cast<uint32_t>(got.size()), true, 50, 0.0f, out), SND_Success);
    got.resize(out);
    EXPECT_EQ(got, c.want) << c.id;
    // With a block size of 1, one byte less than a block would be a request for nothing, which
    // succeeds, so plain files skip this check.
    if (blockSize > 1) {
      EXPECT_EQ(stream->Read(got.data(), blockSize - 1, true, 50, 0.0f, out), SND_Fail)
          << "sizes are whole blocks of the package";
    }
    // Closing a file inside the package leaves the package readable.
    stream->Destroy();
  }
  // Writing never looks into packages.
  SND::ISndStdStream* writer = nullptr;
  SndFileSystemFlags flags = Sound();
  ASSERT_EQ(mgr->CreateStd(7u, &flags, SndOpenMode::Write, writer, true), SND_Success);
  SndStreamInfo info;
  writer->GetInfo(info);
  // The package's file 7 has 70,000 bytes, so a size of 0 shows that the stream has a file of its
  // own.
  EXPECT_EQ(info.size, 0u) << "a new plain file, not the package's";
  writer->Destroy();
}

// A package an outside packager got wrong is refused when it loads, and the game's
// plain files answer for it; were it taken, its files would play the header's bytes as
// media, or fail every open with no plain file to fall back on.
TEST_F(StreamReadTest, SpoiledPackagesAreRefusedAndThePlainFilesServe) {
  // One sound file: its entry lies at 24 (file ID), 28 (block size), 40 (start block).
  const std::vector<quill::tools::SndPackageFile> files = {{16384, 0, false, PatternBytes(5, 3000)}};
  // Start block 0 puts the file at byte 0, and start block 2 with blocks of 16 puts it at byte 32,
  // still within the entry that begins at 24. The sizes 3000 and 48 are no powers of two, though
  // 48 is a multiple of 16.
  struct Case {
    const char* what;
    uint32_t blockSize;
    size_t at; // a word to overwrite, or 0
    uint32_t value;
  } const cases[] = {
      {"a file inside the header", 2048, 40, 0}, {"a file at the header's last block", 16, 40, 2},
      {"a block size of 3000", 3000, 0, 0},      {"a block size of 48", 48, 0, 0},
      {"a block size of 0", 2048, 28, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> package = quill::tools::WriteFilePackage(files, c.blockSize);
    // An offset of 0 means that nothing is overwritten: the two cases that use it are already
    // spoiled by the block size given to the writer.
    if (c.at != 0) {
      // memcpy puts the word into a plain byte array without any demand on its alignment.
      std::memcpy(package.data() + c.at, &c.value, sizeof c.value);
    }
    dir.Write("pack.qfp", std::string(package.begin(), package.end()));
    EXPECT_EQ(hook.LoadFilePackage(u"pack.qfp", 0), SND_BadMediaHeader);
    SndFileSystemFlags flags = Sound();
    SND::ISndStdStream* stream = nullptr;
    // The package holds 3,000 bytes under this same ID, so had it been taken, the read would
    // return those instead of the plain file's 16,384.
    ASSERT_EQ(mgr->CreateStd(16384u, &flags, SndOpenMode::Read, stream, true), SND_Success);
    std::vector<uint8_t> got(16384);
    uint32_t out = 0;
    EXPECT_EQ(stream->Read(got.data(), 16384, true, 50, 0.0f, out), SND_Success);
    got.resize(out);
    EXPECT_TRUE(got == PatternBytes(0, 16384)) << "the plain file's " << out << " bytes";
    stream->Destroy();
    hook.UnloadAllFilePackages();
  }
}

// A package laid out in blocks larger than the device's transfers holds files the device
// cannot read in whole blocks: were they taken, every open of them would fail and shadow
// the plain files that would serve. The plain files answer for them, as when no package
// held them.
TEST_F(StreamReadTest, FilesInBlocksTheDeviceCannotReadAreLeftToThePlainFiles) {
  const std::vector<quill::tools::SndPackageFile> files = {
      {16384, 0, false, PatternBytes(5, 3000)}, {SndFileNameId(u"Init"), 0, true, PatternBytes(13, 4096)}};
  // The device moves 16,384 bytes at a time, so a block of that size just fits, while one of
  // 32,768 or 65,536 could not be read whole in a single transfer.
  struct Case {
    const char* what;
    uint32_t blockSize;
    bool fromPackage;
  } const cases[] = {
      {"blocks of the device's transfers", 16384, true},
      {"blocks twice the device's transfers", 32768, false},
      {"blocks of 64 KiB", 65536, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> package = quill::tools::WriteFilePackage(files, c.blockSize);
    dir.Write("pack.qfp", std::string(package.begin(), package.end()));
    // Loading succeeds in all three cases, because the package itself is well formed. Whether the
    // device can read its blocks matters when a file is looked up.
    ASSERT_EQ(hook.LoadFilePackage(u"pack.qfp", 0), SND_Success);
    const std::vector<uint8_t> want = c.fromPackage ? PatternBytes(5, 3000) : PatternBytes(0, 16384);

    SndFileSystemFlags flags = Sound();
    SND::ISndStdStream* standard = nullptr;
    ASSERT_EQ(mgr->CreateStd(16384u, &flags, SndOpenMode::Read, standard, true), SND_Success);
    const uint32_t blockSize = standard->GetBlockSize();
    // Whole blocks again: both a package block of 16,384 and a plain file's smaller blocks give
    // 16,384 bytes here. The package's file then stops at its 3,000.
    std::vector<uint8_t> got((16384 + blockSize - 1) / blockSize * blockSize);
    uint32_t out = 0;
    EXPECT_EQ(standard->Read(got.data(), static_cast<uint32_t>(got.size()), true, 50, 0.0f, out),
              SND_Success);
    got.resize(out);
    EXPECT_TRUE(got == want) << "a standard read of " << out << " bytes";
    standard->Destroy();

    SND::ISndAutoStream* automatic = nullptr;
    SndAutoStmHeuristics h;
    h.throughput = 1000.0f;
    ASSERT_EQ(mgr->CreateAuto(16384u, &flags, h, nullptr, automatic, true), SND_Success);
    ASSERT_EQ(automatic->Start(), SND_Success);
    // One byte more than expected is asked for, so a stream that went on past the right file's end
    // would fail the comparison.
    EXPECT_TRUE(Drain(automatic, want.size() + 1) == want) << "the automatic stream";
    automatic->Destroy();

    // A bank asked by name has no plain file here: it is missing, not unreadable.
    SndFileSystemFlags bank = Sound();
    bank.codecId = kSndCodecBank;
    SND::ISndStdStream* init = nullptr;
    EXPECT_EQ(mgr->CreateStd(u"Init.bnk", &bank, SndOpenMode::Read, init, true),
              c.fromPackage ? SND_Success : SND_FileNotFound);
    // In the two cases where the bank is missing, no stream was made and the pointer is still
    // null.
    if (init != nullptr) {
      init->Destroy();
    }
    hook.UnloadAllFilePackages();
  }
}

// Packages go all at once, which a game may do to change its language while its sounds
// still stream: the files found in them keep reading until their streams close.
TEST_F(StreamReadTest, FilesOfUnloadedPackagesReadOnUntilTheyClose) {
  constexpr uint32_t kSize = 70000;
  const std::vector<uint8_t> bytes = PatternBytes(9, kSize);
  const std::vector<uint8_t> package = quill::tools::WriteFilePackage({{7, 0, false, bytes}}, 2048);
  dir.Write("pack.qfp", std::string(package.begin(), package.end()));
  ASSERT_EQ(hook.LoadFilePackage(u"pack.qfp", 0), SND_Success);

  SndFileSystemFlags flags = Sound();
  SND::ISndStdStream* standard = nullptr;
  ASSERT_EQ(mgr->CreateStd(7u, &flags, SndOpenMode::Read, standard, true), SND_Success);
  SND::ISndAutoStream* automatic = nullptr;
  SndAutoStmHeuristics h;
  h.throughput = 1000.0f;
  ASSERT_EQ(mgr->CreateAuto(7u, &flags, h, nullptr, automatic, true), SND_Success);
  // Both streams are open but neither has read a byte, so all the reading below happens after the
  // unload. The open files must keep alive what they need of the package.
  hook.UnloadAllFilePackages();

  // Fills up the last block: 70,000 leaves 368 over, so 1,680 more bytes make 71,680, or 35 blocks
  // of 2,048.
  std::vector<uint8_t> got(kSize + 2048 - kSize % 2048);
  uint32_t out = 0;
  EXPECT_EQ(standard->Read(got.data(), static_cast<uint32_t>(got.size()), true, 50, 0.0f, out), SND_Success);
  got.resize(out);
  EXPECT_TRUE(got == bytes) << "a standard read of " << out << " bytes";
  ASSERT_EQ(automatic->Start(), SND_Success);
  EXPECT_TRUE(Drain(automatic, kSize) == bytes) << "the automatic stream";
  standard->Destroy();
  automatic->Destroy();
  // Gone with the package: the file is no longer found in it.
  SND::ISndStdStream* again = nullptr;
  // The fixture writes no plain 7.wav, so with the package gone there is nothing left to find,
  // even though streams had it open until just now.
  EXPECT_EQ(mgr->CreateStd(7u, &flags, SndOpenMode::Read, again, true), SND_FileNotFound);
}

// The same, with the packages changed while other threads open files: each open finds
// the file in the old packages, in the new ones, or as the plain file, never in a
// package that is going.
TEST_F(StreamReadTest, PackagesChangeWhileOtherThreadsOpenTheirFiles) {
  // The package's file has the same bytes as the plain 16384.wav, so an opener expects one content
  // wherever it finds the file. Any error or difference is then a real failure and not a matter of
  // timing.
  const std::vector<uint8_t> package =
      quill::tools::WriteFilePackage({{16384, 0, false, PatternBytes(0, 16384)}}, 2048);
  dir.Write("pack.qfp", std::string(package.begin(), package.end()));
  ASSERT_EQ(hook.LoadFilePackage(u"pack.qfp", 0), SND_Success);
  std::atomic<bool> stop{false};
  // The threads count their failures here and the test checks the count once they have ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> openers;
  for (int t = 0; t < 2; ++t) {
    // The lambda captures by reference, so `stop` and `wrong` must outlive the threads, which the
    // joins below see to.
    openers.emplace_back([&] {
      while (!stop.load()) {
        // Each turn has its own flags, because CreateStd writes into them and the two threads must
        // not share them.
        SndFileSystemFlags flags = Sound();
        SND::ISndStdStream* stream = nullptr;
        if (mgr->CreateStd(16384u, &flags, SndOpenMode::Read, stream, true) != SND_Success) {
          ++wrong;
          continue;
        }
        // 16,384 is eight blocks of 2,048, so the same request is whole blocks for the package's
        // file and suits the plain file too.
        std::vector<uint8_t> got(16384);
        uint32_t out = 0;
        if (stream->Read(got.data(), 16384, true, 50, 0.0f, out) != SND_Success ||
            got != PatternBytes(0, 16384)) {
          ++wrong;
        }
        stream->Destroy();
      }
    });
  }
  // Between the unload and the load no package is there, so openers meet all three states: the old
  // package, none, and the new one.
  for (int i = 0; i < 200; ++i) {
    hook.UnloadAllFilePackages();
    ASSERT_EQ(hook.LoadFilePackage(u"pack.qfp", 0), SND_Success);
  }
  // Must come before the joins, since the openers run until they see it.
  stop.store(true);
  for (std::thread& opener : openers) {
    opener.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

} // namespace
