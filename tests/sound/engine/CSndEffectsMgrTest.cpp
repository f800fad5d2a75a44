/*
 * Exercises the registry that turns a plug-in's type, company and ID into a class key and later
 * makes objects from that key. Each test registers small factories and then asks for an object;
 * the pointer that comes back tells which factory ran. The registry is reached through static
 * calls and is shared by the tests, so it is emptied by Term after each one. Covered are the key's
 * layout, refused registrations, the choice between a codec's two factories, and motion devices
 * whose Init fails.
 */
#include <gtest/gtest.h>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

// A plug-in that does nothing. Its Term frees nothing, because the objects handed out are globals
// and not allocations.
class FakePlugin final : public SND::ISndPlugin {
public:
  SNDRESULT Term(SND::ISndPluginMemAlloc*) override { return SND_Success; }
  SNDRESULT Reset() override { return SND_Success; }
  SNDRESULT GetPluginInfo(SndPluginInfo&) override { return SND_Success; }
};

// Two objects of one class, so that comparing addresses shows whose factory was called.
FakePlugin g_plugin;
FakePlugin g_otherPlugin;
SND::ISndPlugin* CreatePlugin(SND::ISndPluginMemAlloc*) {
  return &g_plugin;
}
SND::ISndPlugin* CreateOtherPlugin(SND::ISndPluginMemAlloc*) {
  return &g_otherPlugin;
}
// Stands for a factory that cannot make its object.
SND::ISndPlugin* CreateNothing(SND::ISndPluginMemAlloc*) {
  return nullptr;
}
// Registration asks for a parameter factory that is not null. This one satisfies it, and makes
// AllocParams fail when it is called.
SND::ISndPluginParam* CreateNoParams(SND::ISndPluginMemAlloc*) {
  return nullptr;
}

// Made-up addresses that serve as marks. They are only compared, and must not be dereferenced.
ISndSoftwareCodec* const kFileSource = reinterpret_cast<ISndSoftwareCodec*>(0x1000);
ISndSoftwareCodec* const kBankSource = reinterpret_cast<ISndSoftwareCodec*>(0x2000);
ISndSoftwareCodec* FileFactory(CSndPlaybackInstance*) {
  return kFileSource;
}
ISndSoftwareCodec* BankFactory(CSndPlaybackInstance*) {
  return kBankSource;
}

// Its Init succeeds for player 0 alone, so a test picks success or failure by the player number.
// The counter shows whether the manager called Term.
class FakeDevice final : public SND::ISndFeedbackDevice {
public:
  SNDRESULT Init(SND::ISndPluginMemAlloc*, void*, uint8_t player, uint32_t) override {
    return player == 0 ? SND_Success : SND_Fail;
  }
  void Term(SND::ISndPluginMemAlloc*) override { ++terms; }
  int terms = 0;
};
FakeDevice g_device;
SND::ISndFeedbackDevice* CreateDevice(SND::ISndPluginMemAlloc*) {
  return &g_device;
}

class CSndEffectsMgrTest : public quill::test::SndDefaultPoolFixture {
protected:
  void TearDown() override {
    // Registrations would otherwise carry over into the next test, where the same IDs would be
    // refused as duplicates. They are dropped while the pool still exists.
    CSndEffectsMgr::Term();
    SndDefaultPoolFixture::TearDown();
  }
};

TEST_F(CSndEffectsMgrTest, ClassKeysCarryPluginCompanyAndType) {
  struct Case {
    SndPluginType type;
    uint32_t company;
    uint32_t plugin;
    SndPluginID key;
  };
  // The plug-in ID stands from bit 16 up, the company in bits 4 to 15 and the type in the lowest
  // 4. For the motion device this is 9 << 16, 2 << 4 and 4, together 0x00090024.
  const Case cases[] = {
      {SndPluginTypeEffect, 0, 0x76, 0x00760003},       {SndPluginTypeSource, 0, 0xC8, 0x00C80002},
      {SndPluginTypeCodec, 0, 4, 0x00040001},           {SndPluginTypeMotionDevice, 2, 9, 0x00090024},
      {SndPluginTypeEffect, 0xFFF, 0xFFFF, 0xFFFFFFF3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SndMakePluginKey(c.type, c.company, c.plugin), c.key);
  }

  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x76, &CreatePlugin, &CreateNoParams),
            SND_Success);
  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeSource, 0, 0x76, &CreateOtherPlugin, &CreateNoParams),
            SND_Success)
      << "the same plug-in ID of another type is another key";
  SND::ISndPlugin* plugin = nullptr;
  EXPECT_EQ(CSndEffectsMgr::Alloc(nullptr, 0x00760003, plugin), SND_Success);
  EXPECT_EQ(plugin, &g_plugin);
  EXPECT_EQ(CSndEffectsMgr::Alloc(nullptr, 0x00760002, plugin), SND_Success);
  EXPECT_EQ(plugin, &g_otherPlugin);
  // Plug-in 0x77 was not registered. The pointer still holds the object of the call before, so the
  // next check shows that a failure sets it to null.
  EXPECT_EQ(CSndEffectsMgr::Alloc(nullptr, 0x00770003, plugin), SND_Fail);
  EXPECT_EQ(plugin, nullptr);
}

TEST_F(CSndEffectsMgrTest, RegistrationRefusesDuplicatesAndMissingFactories) {
  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x74, &CreatePlugin, &CreateNoParams),
            SND_Success);
  EXPECT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x74, &CreateOtherPlugin, &CreateNoParams),
            SND_Fail);
  // The refused call brought another factory, so the object made here tells whether the first
  // registration was left alone.
  SND::ISndPlugin* plugin = nullptr;
  EXPECT_EQ(CSndEffectsMgr::Alloc(nullptr, SndMakePluginKey(SndPluginTypeEffect, 0, 0x74), plugin),
            SND_Success);
  EXPECT_EQ(plugin, &g_plugin) << "the first factories stay";

  // Both factories are required, and a missing one is reported as a bad parameter, unlike the
  // SND_Fail of a duplicate.
  EXPECT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x69, &CreatePlugin, nullptr),
            SND_InvalidParameter);
  EXPECT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x69, nullptr, &CreateNoParams),
            SND_InvalidParameter);
  EXPECT_EQ(CSndEffectsMgr::RegisterCodec(0, 4, &FileFactory, nullptr), SND_InvalidParameter);

  // A factory that makes nothing is a failure, and so is an unknown key.
  ASSERT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x6A, &CreateNothing, &CreateNoParams),
            SND_Success);
  EXPECT_EQ(CSndEffectsMgr::Alloc(nullptr, SndMakePluginKey(SndPluginTypeEffect, 0, 0x6A), plugin), SND_Fail);
  SND::ISndPluginParam* params = nullptr;
  // The plug-in is registered here, but its parameter factory returns null. In the next call the
  // key itself is unknown; both give SND_Fail.
  EXPECT_EQ(CSndEffectsMgr::AllocParams(nullptr, SndMakePluginKey(SndPluginTypeEffect, 0, 0x6A), params),
            SND_Fail);
  EXPECT_EQ(CSndEffectsMgr::AllocParams(nullptr, SndMakePluginKey(SndPluginTypeEffect, 0, 0x6E), params),
            SND_Fail);

  // Everything is forgotten at Term.
  CSndEffectsMgr::Term();
  // The same ID was refused as a duplicate above, so success here proves that Term removed the old
  // entry.
  EXPECT_EQ(CSndEffectsMgr::RegisterPlugin(SndPluginTypeEffect, 0, 0x74, &CreateOtherPlugin, &CreateNoParams),
            SND_Success);
}

TEST_F(CSndEffectsMgrTest, ACodecUsesItsFileFactoryForStreamedSourcesAndItsBankFactoryOtherwise) {
  ASSERT_EQ(CSndEffectsMgr::RegisterCodec(0, 4, &FileFactory, &BankFactory), SND_Success);
  // The factories are swapped in this second registration. Had it replaced the first, the checks
  // below would get the two sources the wrong way round.
  EXPECT_EQ(CSndEffectsMgr::RegisterCodec(0, 4, &BankFactory, &FileFactory), SND_Fail);
  const SndPluginID key = SndMakePluginKey(SndPluginTypeCodec, 0, 4);
  EXPECT_EQ(CSndEffectsMgr::AllocCodec(nullptr, kSndStreamTypeFile, key), kFileSource);
  EXPECT_EQ(CSndEffectsMgr::AllocCodec(nullptr, 0, key), kBankSource);
  EXPECT_EQ(CSndEffectsMgr::AllocCodec(nullptr, 2, key), kBankSource);
  // Adding 0x10000 raises the plug-in ID in the key from 4 to 5, which has no codec. An unknown
  // codec gives a null pointer, as this call returns no result code.
  EXPECT_EQ(CSndEffectsMgr::AllocCodec(nullptr, kSndStreamTypeFile, key + 0x10000), nullptr);
}

TEST_F(CSndEffectsMgrTest, AMotionDeviceThatFailsItsInitIsTerminated) {
  CSndEffectsMgr::RegisterMotionDevice(0, 9, &CreateDevice);
  // Had the null factory taken the place of the first one, the allocation below could not succeed.
  CSndEffectsMgr::RegisterMotionDevice(0, 9, nullptr); // taken: ignored
  SND::ISndFeedbackDevice* device = nullptr;
  EXPECT_EQ(CSndEffectsMgr::AllocFeedbackDevice(nullptr, 0, 9, nullptr, 0, 0, device), SND_Success);
  EXPECT_EQ(device, &g_device);
  // Player 1 makes Init fail after the factory has already returned the device. The manager must
  // then call its Term and hand out null, or the caller would hold a device that did not start.
  EXPECT_EQ(CSndEffectsMgr::AllocFeedbackDevice(nullptr, 0, 9, nullptr, 1, 0, device), SND_Fail);
  EXPECT_EQ(device, nullptr);
  // The successful allocation for player 0 left the count at 0, so the one call comes from the
  // failed Init.
  EXPECT_EQ(g_device.terms, 1);
  EXPECT_EQ(CSndEffectsMgr::AllocFeedbackDevice(nullptr, 0, 8, nullptr, 0, 0, device), SND_Fail);
}

// A class key holds 12 bits of company ID and 16 of plug-in ID: IDs past them would make
// the key of another plug-in, which would then be made in its place, and that plug-in's
// own registration refused as a duplicate. Such IDs are refused, and the plug-in whose
// key they would have taken registers and is made as ever.
TEST_F(CSndEffectsMgrTest, IdsPastTheirBitsInTheKeyAreRefusedAndTakeNoOthersKey) {
  struct Case {
    const char* name;
    SndPluginType type;
    uint32_t company;
    uint32_t plugin;
    uint32_t taken; // the plug-in ID, of company 0, whose key they would make
  };
  // A company of 0x1000 shifted by 4 is 0x10000, the lowest bit of the plug-in ID, and so turns
  // 0x76 into 0x77, 4 into 5 and 8 into 9. A plug-in ID of 0x10076 loses its top bit in the 32-bit
  // key and becomes 0x76.
  const Case cases[] = {
      {"EffectCompanyPast12Bits", SndPluginTypeEffect, 0x1000, 0x76, 0x77},
      {"EffectPluginPast16Bits", SndPluginTypeEffect, 0, 0x10076, 0x76},
      {"SourcePluginPast16Bits", SndPluginTypeSource, 0, 0xFFFF00C8, 0xC8},
      {"CodecCompanyPast12Bits", SndPluginTypeCodec, 0x1000, 4, 5},
      {"MotionDeviceCompanyPast12Bits", SndPluginTypeMotionDevice, 0x1000, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes sure that the two sets of IDs really collide; without that the checks below would
    // prove nothing.
    ASSERT_EQ(SndMakePluginKey(c.type, c.company, c.plugin), SndMakePluginKey(c.type, 0, c.taken));
    SND::ISndPlugin* plugin = nullptr;
    SND::ISndFeedbackDevice* device = nullptr;
    switch (c.type) {
    case SndPluginTypeCodec:
      // The refused call passes the factories in the opposite order. If it had been stored, the
      // look-up below would return kBankSource.
      EXPECT_EQ(CSndEffectsMgr::RegisterCodec(c.company, c.plugin, &BankFactory, &FileFactory),
                SND_InvalidParameter);
      EXPECT_EQ(CSndEffectsMgr::RegisterCodec(0, c.taken, &FileFactory, &BankFactory), SND_Success);
      EXPECT_EQ(CSndEffectsMgr::AllocCodec(nullptr, kSndStreamTypeFile, SndMakePluginKey(c.type, 0, c.taken)),
                kFileSource);
      break;
    case SndPluginTypeMotionDevice:
      // No result is checked for this call, so the refusal is observed by asking for the device
      // whose key it would have taken.
      CSndEffectsMgr::RegisterMotionDevice(c.company, c.plugin, &CreateDevice);
      EXPECT_EQ(CSndEffectsMgr::AllocFeedbackDevice(nullptr, 0, c.taken, nullptr, 0, 0, device), SND_Fail)
          << "made from another device's registration";
      CSndEffectsMgr::RegisterMotionDevice(0, c.taken, &CreateDevice);
      EXPECT_EQ(CSndEffectsMgr::AllocFeedbackDevice(nullptr, 0, c.taken, nullptr, 0, 0, device), SND_Success);
      // The key made from these IDs is now registered for the other device. The allocation must
      // therefore check the IDs themselves and not just look up the key.
      EXPECT_EQ(CSndEffectsMgr::AllocFeedbackDevice(nullptr, c.company, c.plugin, nullptr, 0, 0, device),
                SND_Fail)
          << "made as another device";
      break;
    // Effects and sources share this branch, since both go through RegisterPlugin.
    default:
      EXPECT_EQ(
          CSndEffectsMgr::RegisterPlugin(c.type, c.company, c.plugin, &CreateOtherPlugin, &CreateNoParams),
          SND_InvalidParameter);
      EXPECT_EQ(CSndEffectsMgr::RegisterPlugin(c.type, 0, c.taken, &CreatePlugin, &CreateNoParams),
                SND_Success);
      EXPECT_EQ(CSndEffectsMgr::Alloc(nullptr, SndMakePluginKey(c.type, 0, c.taken), plugin), SND_Success);
      EXPECT_EQ(plugin, &g_plugin);
      break;
    }
    // Each case starts with an empty registry, so an entry from one cannot decide the result of
    // the next.
    CSndEffectsMgr::Term();
  }
}

} // namespace
