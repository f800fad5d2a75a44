// The game's hook over plain files: where files are looked for, the path limit, and
// what the resolver hands back.
#include "sound/core/streaming/CSndDefaultIOHookBlocking.h"

#include <gtest/gtest.h>

#include "platform/system/CodePage.h"
#include "platform/system/File.h"
#include "support/TempDir.h"

namespace {

using quill::test::TempDir;

// The fixture builds paths as std::string while the hook takes UTF-16 text. Callers pass c_str()
// of the returned temporary, which lives only until the end of that full expression.
std::u16string Wide(const std::string& text) {
  return plat::Utf8ToUtf16(text);
}

// Opens never create a device here: the hook is used as a resolver alone.
class DefaultHook : public CSndDefaultIOHookBlocking {
public:
  // Reaches a member inherited from the hook, so that one test can switch it on; the other tests
  // rely on opens that run at once.
  void DeferOpens() { deferredOpen_ = true; }
};

class DefaultIOHookTest : public ::testing::Test {
protected:
  // The trailing slash matters because folders and names are joined as plain text.
  void SetUp() override { base = dir.Str() + "/"; }

  // Opens by ID or name and returns the file's size, or -1 with `result` set.
  int64_t SizeOf(SNDRESULT result, SndFileDesc& desc) {
    // Callers write the Open call as the first argument, so it has already run and filled `desc`,
    // taken by reference, when this body starts. A failed open leaves nothing to close.
    if (result != SND_Success) {
      return -1;
    }
    const int64_t size = desc.fileSize;
    EXPECT_EQ(hook.Close(desc), SND_Success);
    return size;
  }

  // Members are destroyed in reverse order, so the hook goes before the folder it reads from.
  TempDir dir;
  std::string base;
  DefaultHook hook;
};

// Every file has a different length, so the size alone tells which path the hook built: 5 can only
// be a/b/fr/123.ogg.
TEST_F(DefaultIOHookTest, FilesByIdAreNamedByCodecUnderTheirFolders) {
  dir.Write("a/b/123.ogg", "1");
  dir.Write("a/b/123.xma", "22");
  dir.Write("a/b/123.wav", "333");
  dir.Write("a/banks/123.bnk", "4444");
  dir.Write("a/b/fr/123.ogg", "55555");
  ASSERT_EQ(hook.SetBasePath(Wide(base + "a/").c_str()), SND_Success);
  ASSERT_EQ(hook.SetAudioSrcPath(u"b/"), SND_Success);
  ASSERT_EQ(hook.SetBankPath(u"banks/"), SND_Success);
  ASSERT_EQ(hook.SetLangSpecificDirName(u"fr/"), SND_Success);
  // The last case asks for a codec whose file does exist, so its -1 comes from the company ID and
  // not from a missing file.
  struct Case {
    uint32_t companyId;
    uint32_t codecId;
    bool language;
    int64_t size;
  } const cases[] = {
      {0, kSndCodecVorbis, false, 1}, {0, kSndCodecXma, false, 2},   {1, 7, false, 3},
      {0, kSndCodecBank, false, 4},   {0, kSndCodecVorbis, true, 5}, {2, kSndCodecVorbis, false, -1},
  };
  for (const Case& c : cases) {
    SndFileSystemFlags flags;
    flags.companyId = c.companyId;
    flags.codecId = c.codecId;
    flags.isLanguageSpecific = c.language;
    bool syncOpen = false;
    SndFileDesc desc;
    EXPECT_EQ(SizeOf(hook.Open(123u, SndOpenMode::Read, &flags, syncOpen, desc), desc), c.size)
        << "codec " << c.codecId << " company " << c.companyId;
  }
  SndFileDesc desc;
  bool syncOpen = false;
  EXPECT_EQ(hook.Open(123u, SndOpenMode::Read, nullptr, syncOpen, desc), SND_Fail) << "by ID needs flags";
}

// Two files share one name, 4 bytes in banks/ and 6 beside it, so the size shows whether the bank
// path was used. The overwriting open must come after the other opens of the plain file, because
// it empties it.
TEST_F(DefaultIOHookTest, BanksByNameGetTheBankPathOnlyWhenRead) {
  dir.Write("banks/Init.bnk", "bank");
  dir.Write("Init.bnk", "plain!");
  ASSERT_EQ(hook.SetBasePath(Wide(base).c_str()), SND_Success);
  ASSERT_EQ(hook.SetBankPath(u"banks/"), SND_Success);
  // Left at its defaults, which the hook treats as a bank when reading.
  SndFileSystemFlags bank;
  SndFileDesc desc;
  bool syncOpen = false;
  EXPECT_EQ(SizeOf(hook.Open(u"Init.bnk", SndOpenMode::Read, &bank, syncOpen, desc), desc), 4);
  // It went in as false; the hook sets it to report that the file was opened during the call.
  EXPECT_TRUE(syncOpen);
  EXPECT_EQ(desc.deviceId, kSndInvalidDeviceId);
  EXPECT_EQ(SizeOf(hook.Open(u"Init.bnk", SndOpenMode::Write, &bank, syncOpen, desc), desc), 6)
      << "writing keeps the content and skips the bank path";
  EXPECT_EQ(SizeOf(hook.Open(u"Init.bnk", SndOpenMode::Read, nullptr, syncOpen, desc), desc), 6);
  EXPECT_EQ(SizeOf(hook.Open(u"Init.bnk", SndOpenMode::WriteOverwrite, nullptr, syncOpen, desc), desc), 0);
  SndFileSystemFlags raw;
  raw.codecId = kSndCodecRawPath;
  EXPECT_EQ(
      SizeOf(hook.Open(Wide(base + "banks/Init.bnk").c_str(), SndOpenMode::Read, &raw, syncOpen, desc), desc),
      4)
      << "a raw path ignores the folders";
}

TEST_F(DefaultIOHookTest, PathLimit) {
  ASSERT_EQ(hook.SetBasePath(Wide(base).c_str()), SND_Success);
  // A full path of exactly 259 characters opens.
  const size_t room = kSndMaxPath - 1 - base.size();
  // The parts add up to 100 + 1 + (room - 101) = room. With a base of 20 characters, room is 239
  // and the last part has 138. The base must stay well below 158 characters, or the unsigned
  // subtraction leaves no file name or wraps.
  const std::string name = std::string(100, 'x') + "/" + std::string(room - 101, 'y');
  dir.Write(name, "edge");
  SndFileDesc desc;
  bool syncOpen = false;
  EXPECT_EQ(SizeOf(hook.Open(Wide(name).c_str(), SndOpenMode::Read, nullptr, syncOpen, desc), desc), 4);
  // One more character is refused before the disk is asked.
  const std::string longer = name + "z";
  // No such file was written, so a hook that did ask the disk would give SND_FileNotFound instead.
  EXPECT_EQ(hook.Open(Wide(longer).c_str(), SndOpenMode::Read, nullptr, syncOpen, desc), SND_Fail);
  // Here the name is too long by itself, which counts as a bad parameter; above, only the joined
  // path was too long.
  EXPECT_EQ(hook.Open(Wide(std::string(260, 'n')).c_str(), SndOpenMode::Read, nullptr, syncOpen, desc),
            SND_InvalidParameter);
  EXPECT_EQ(hook.Open(static_cast<const char16_t*>(nullptr), SndOpenMode::Read, nullptr, syncOpen, desc),
            SND_InvalidParameter);
  EXPECT_EQ(hook.Open(u"missing.wav", SndOpenMode::Read, nullptr, syncOpen, desc), SND_FileNotFound);
  EXPECT_EQ(hook.Open(u"no/such/folder.wav", SndOpenMode::Read, nullptr, syncOpen, desc), SND_FileNotFound);
  // The mode is judged before the disk is asked, since x.wav does not exist either.
  EXPECT_EQ(hook.Open(u"x.wav", static_cast<SndOpenMode>(4), nullptr, syncOpen, desc), SND_InvalidParameter);
}

// Only lengths count here: the folders need not exist. The base, the language folder and either
// the audio or the bank folder may come to 259 characters together.
TEST_F(DefaultIOHookTest, FolderSettersKeepTheLongestPathBelowTheLimit) {
  ASSERT_EQ(hook.SetBasePath(std::u16string(100, u'b').c_str()), SND_Success);
  ASSERT_EQ(hook.SetAudioSrcPath(std::u16string(100, u'a').c_str()), SND_Success);
  ASSERT_EQ(hook.SetLangSpecificDirName(std::u16string(50, u'l').c_str()), SND_Success);
  // 100 + 110 + 50 = 260 is one too many, while 109 gives exactly 259.
  EXPECT_EQ(hook.SetBankPath(std::u16string(110, u'k').c_str()), SND_InvalidParameter);
  EXPECT_EQ(hook.SetBankPath(std::u16string(109, u'k').c_str()), SND_Success);
  // Each setter weighs its new text against the others as they stand.
  EXPECT_EQ(hook.SetBasePath(std::u16string(101, u'b').c_str()), SND_InvalidParameter);
  // The refused base left the old 100 in place, so 100 + 109 + 50 = 259 fits. A language folder of
  // 51 would then make 260.
  EXPECT_EQ(hook.SetAudioSrcPath(std::u16string(109, u'a').c_str()), SND_Success);
  EXPECT_EQ(hook.SetLangSpecificDirName(std::u16string(51, u'l').c_str()), SND_InvalidParameter);
}

TEST_F(DefaultIOHookTest, DeferredOpensLeaveTheFileClosed) {
  hook.DeferOpens();
  EXPECT_EQ(hook.GetDeviceData(), 1u);
  SndFileDesc desc;
  bool syncOpen = false;
  // The file does not exist, so success shows that the disk was not touched.
  EXPECT_EQ(hook.Open(u"anything.wav", SndOpenMode::Read, nullptr, syncOpen, desc), SND_Success);
  EXPECT_FALSE(syncOpen);
  EXPECT_EQ(desc.handle, nullptr);
  EXPECT_EQ(desc.fileSize, 0);
  syncOpen = true;
  EXPECT_EQ(hook.Open(u"anything.wav", SndOpenMode::Read, nullptr, syncOpen, desc), SND_FileNotFound)
      << "an open asked for now still runs";
}

} // namespace
