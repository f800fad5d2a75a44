// The stream manager's singleton, its device table and the checks it makes before a
// stream exists.
#include "support/sound/StreamingFixture.h"

#include <limits>

namespace {

using quill::test::StreamingTest;

// Create is called twice from scratch: once with no memory manager, where it must give null, and
// once after MemoryMgr::Init. It uses plain TEST because it brings both managers up and down
// itself.
TEST(StreamMgrLifecycle, CreateNeedsTheMemoryManagerAndIsASingleton) {
  SndStreamMgrSettings settings;
  SND::StreamMgr::GetDefaultSettings(settings);
  EXPECT_EQ(settings.memorySize, 0x10000u);
  EXPECT_EQ(SND::StreamMgr::Create(settings), nullptr);

  const SndMemSettings memory{4};
  ASSERT_EQ(SND::MemoryMgr::Init(&memory), SND_Success);
  SND::ISndStreamMgr* const first = SND::StreamMgr::Create(settings);
  ASSERT_NE(first, nullptr);
  // A second Create hands back the manager that exists, and the single Destroy below still ends
  // it: creations are not counted.
  EXPECT_EQ(SND::StreamMgr::Create(settings), first);
  EXPECT_NE(g_StreamMgrPoolId, kSndInvalidPoolId);
  EXPECT_EQ(first->Destroy(), SND_Success);
  EXPECT_EQ(SND::ISndStreamMgr::m_pStreamMgr, nullptr);
  EXPECT_EQ(g_StreamMgrPoolId, kSndInvalidPoolId);
  // Checked before Term, so an empty pool table here is the work of Destroy, which gave back the
  // pool that Create had made.
  EXPECT_EQ(SND::MemoryMgr::GetNumPools(), 0);
  SND::MemoryMgr::Term();
}

TEST_F(StreamingTest, DefaultDeviceSettings) {
  SndDeviceSettings s;
  SND::StreamMgr::GetDefaultDeviceSettings(s);
  EXPECT_EQ(s.ioMemory, nullptr);
  EXPECT_EQ(s.ioMemorySize, 0x200000u);
  EXPECT_EQ(s.ioMemoryAlignment, 4u);
  EXPECT_EQ(s.poolAttributes, kSndPoolVirtualMemory);
  EXPECT_EQ(s.granularity, 0x4000u);
  EXPECT_EQ(s.schedulerTypeFlags, 1u);
  EXPECT_EQ(s.threadPriority, 1);
  EXPECT_EQ(s.threadAffinityMask, 0u);
  EXPECT_EQ(s.threadStackSize, 0x2000u);
  EXPECT_EQ(s.targetBufferingLength, 380.0f);
  EXPECT_EQ(s.maxConcurrentIO, 8u);
  EXPECT_EQ(s.cacheRatio, 1.0f);
  // The defaults, virtual memory included, make a working device.
  const uint32_t id = SND::StreamMgr::CreateDevice(s, &fake);
  // IDs are indexes into the device table, so the first device gets 0.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(SND::StreamMgr::DestroyDevice(id), SND_Success);
}

TEST_F(StreamingTest, DevicesRefuseBadSettings) {
  // Each row spoils one field of settings that otherwise make a device, so a refusal can be laid
  // to that field. NaN has its own row because comparisons such as NaN < 0 are false, and a test
  // for negative values alone would let it through.
  struct Case {
    const char* what;
    void (*spoil)(SndDeviceSettings&);
  } const cases[] = {
      {"no scheduler type", [](SndDeviceSettings& s) { s.schedulerTypeFlags = 0; }},
      {"granularity 0", [](SndDeviceSettings& s) { s.granularity = 0; }},
      {"a negative target", [](SndDeviceSettings& s) { s.targetBufferingLength = -1.0f; }},
      {"a target that is no number",
       [](SndDeviceSettings& s) { s.targetBufferingLength = std::numeric_limits<float>::quiet_NaN(); }},
  };
  for (const Case& c : cases) {
    SndDeviceSettings s = DeviceSettings();
    c.spoil(s);
    EXPECT_EQ(SND::StreamMgr::CreateDevice(s, &fake), kSndInvalidDeviceId) << c.what;
  }
}

// Entries 0 and 1 are filled and 0 is freed, so the next device takes 0 again rather than 2. An ID
// kept after its device is destroyed can therefore come to name another device.
TEST_F(StreamingTest, DeviceTableReusesFreedEntries) {
  SndDeviceSettings s = DeviceSettings();
  s.schedulerTypeFlags = 3;
  EXPECT_EQ(SND::StreamMgr::CreateDevice(s, &fake), 0u) << "flags 3 make a blocking device";
  EXPECT_EQ(SND::StreamMgr::CreateDevice(DeviceSettings(0), &fake), 1u);
  EXPECT_EQ(SND::StreamMgr::DestroyDevice(0), SND_Success);
  EXPECT_EQ(SND::StreamMgr::DestroyDevice(0), SND_InvalidParameter) << "an empty entry";
  EXPECT_EQ(SND::StreamMgr::DestroyDevice(7), SND_InvalidParameter) << "beyond the table";
  EXPECT_EQ(SND::StreamMgr::CreateDevice(DeviceSettings(), &fake), 0u);
}

TEST_F(StreamingTest, CreationRefusesBadArgumentsBeforeAskingTheResolver) {
  UseFakeHook(DeviceSettings());
  SND::ISndStdStream* std = nullptr;
  EXPECT_EQ(mgr->CreateStd(static_cast<const char16_t*>(nullptr), nullptr, SndOpenMode::Read, std, true),
            SND_InvalidParameter);
  SND::ISndAutoStream* automatic = nullptr;
  // Each row pairs one bad value with a good one: priorities 101 and -1 come with throughput 1,
  // bad throughputs with priority 50.
  struct Case {
    int8_t priority;
    float throughput;
  } const refused[] = {{101, 1.0f}, {-1, 1.0f}, {50, -1.0f}, {50, std::numeric_limits<float>::quiet_NaN()}};
  for (const Case& c : refused) {
    SndAutoStmHeuristics h;
    h.priority = c.priority;
    h.throughput = c.throughput;
    // The priority is an int8_t, which a stream would print as a character, hence the int in the
    // message.
    EXPECT_EQ(mgr->CreateAuto(1u, nullptr, h, nullptr, automatic, true), SND_InvalidParameter)
        << int{c.priority} << " " << c.throughput;
  }
  EXPECT_EQ(fake.opensByName, 0);
  // The resolver's own result comes back unchanged.
  EXPECT_EQ(mgr->CreateStd(99u, nullptr, SndOpenMode::Read, std, true), SND_FileNotFound);
  // The pointer began as null, and neither refused CreateStd may put a stream in it.
  EXPECT_EQ(std, nullptr);
}

// The manager writes the kind of stream into the caller's flags. The flag starts as true so that
// CreateStd has to clear it, and CreateAuto then has to turn that false back to true.
TEST_F(StreamingTest, FlagsTellTheResolverWhichKindOfStream) {
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, std::vector<uint8_t>(10));
  SndFileSystemFlags flags;
  SND::ISndStdStream* std = nullptr;
  flags.isAutomaticStream = true;
  ASSERT_EQ(mgr->CreateStd(1u, &flags, SndOpenMode::Read, std, true), SND_Success);
  EXPECT_FALSE(flags.isAutomaticStream);
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, &flags, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
  EXPECT_TRUE(flags.isAutomaticStream);
  std->Destroy();
  automatic->Destroy();
}

// File 1 exists, so the resolver opens it before the manager finds that entry 5 holds no device.
// By then the file is the manager's to close.
TEST_F(StreamingTest, AResolverNamingNoDeviceIsAFailureAndItsFileIsNotLeaked) {
  UseFakeHook(DeviceSettings());
  fake.deviceId = 5;
  fake.AddFile(1, std::vector<uint8_t>(10));
  SND::ISndStdStream* std = nullptr;
  EXPECT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, std, true), SND_Fail);
  EXPECT_EQ(fake.OpenFiles(), 0);
}

TEST_F(StreamingTest, StreamsRefuseBlockSizesThatDoNotDivideTheGranularity) {
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, std::vector<uint8_t>(10));
  SND::ISndStdStream* std = nullptr;
  // Against transfers of 16,384 bytes, 0 divides nothing and must be caught before any remainder
  // is taken, 3 leaves a remainder of 1, and 32768 is larger than a whole transfer.
  for (const uint32_t blockSize : {0u, 3u, 32768u}) {
    fake.blockSize = blockSize;
    EXPECT_EQ(mgr->CreateStd(1u, nullptr, SndOpenMode::Read, std, true), SND_Fail) << blockSize;
    EXPECT_EQ(fake.OpenFiles(), 0) << "the refused stream's file is closed";
  }
}

TEST_F(StreamingTest, NominalBufferingIsTheTargetAtTheThroughput) {
  UseFakeHook(DeviceSettings());
  fake.AddFile(1, std::vector<uint8_t>(10));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The count is the target in milliseconds times the throughput, which is raised to at least 1:
  // 380 x 100 = 38,000, while 0.5 gives 380 and not 190. Since 380 x 1e30 is far beyond 32 bits,
  // and converting such a float to an integer is undefined, the limit has to apply before the
  // conversion.
  struct Case {
    float throughput;
    uint32_t nominal; // with the default target of 380 ms
  } const cases[] = {
      {100.0f, 38000},
      {0.5f, 380}, // below 1 byte per millisecond: 1
      {std::numeric_limits<float>::quiet_NaN(), 380},
      {kInf, 0xFFFFFFFF}, // more than a count can say
      {1e30f, 0xFFFFFFFF},
  };
  SND::ISndAutoStream* automatic = nullptr;
  ASSERT_EQ(mgr->CreateAuto(1u, nullptr, SndAutoStmHeuristics{}, nullptr, automatic, true), SND_Success);
  for (const Case& c : cases) {
    SndAutoStmHeuristics h;
    h.throughput = c.throughput;
    // One stream takes all the rows, so the nominal size must follow each change of heuristics,
    // even before Start. SetHeuristics accepts the NaN that CreateAuto refuses.
    ASSERT_EQ(automatic->SetHeuristics(h), SND_Success) << c.throughput;
    EXPECT_EQ(automatic->GetNominalBuffering(), c.nominal) << c.throughput;
  }
  automatic->Destroy();
}

} // namespace
