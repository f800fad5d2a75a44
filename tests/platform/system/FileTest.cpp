/*
 * Runs plat::File and the whole-file helpers against a real folder tree that the fixture writes
 * for each test. Several tests first enter the tree's Bin folder, so their relative, wrongly cased
 * or backslashed paths must be resolved before anything opens. File::Open tells its reason through
 * an out argument, the whole-file calls through errno. File content is mostly checked with Slurp
 * and EntriesIn, which use the standard library instead of the code under test. Two tests make
 * writes fail under a file-size limit: one lowers it in this process and puts it back, the other
 * does so in child processes that report what happened as an exit code.
 */
#include "platform/system/File.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened comes back as an
// empty string, so a test that expects empty content has to check separately that the file exists.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Goes by the length of the view, so no terminator gets in: "new" gives three bytes.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Counts files and folders directly inside the folder, not deeper ones, so a temporary left beside
// a save shows up as one entry more. It throws when the folder cannot be read.
std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// The game's layout: it runs in "Bin" beside the resource tree.
class FileTree : public testing::Test {
protected:
  // Camera.ini holds ten digits, each equal to its own offset, so sizes and positions in the tests
  // can be read straight off the content. Bin stays empty and has to be made explicitly because
  // tests use it as their working directory.
  FileTree() {
    dir_.Write("Resources/Scripts/Camera.ini", "0123456789");
    dir_.Write("Resources/Saves/OptionsSave.bin", "old save");
    std::filesystem::create_directories(dir_ / "Bin");
  }

  // A member of the fixture, so it outlives the locals of a test body, including a
  // ScopedWorkingDir that points into it.
  TempDir dir_;
};

TEST_F(FileTree, OpenErrorsTellWhatIsMissing) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    const char* path;
    plat::FileMode mode;
    plat::FileError error;
  };
  // When just the last part is missing from a folder that exists, the error is FileNotFound. When
  // a part before it is missing, the error is PathNotFound, even in modes that may create a file,
  // because opening does not make folders.
  const Case cases[] = {
      {"../resources/scripts/camera.INI", plat::FileMode::Read, plat::FileError::None},
      {".\\../Resources/Scripts/Camera.ini", plat::FileMode::ReadWrite, plat::FileError::None},
      {"../Resources/Scripts/Missing.ini", plat::FileMode::Read, plat::FileError::FileNotFound},
      {"../Resources/Scripts/Missing.ini", plat::FileMode::ReadWrite, plat::FileError::FileNotFound},
      {"../Resources/NoFolder/Camera.ini", plat::FileMode::Read, plat::FileError::PathNotFound},
      {"../Resources/NoFolder/New.bin", plat::FileMode::Write, plat::FileError::PathNotFound},
      {"../NoFolder/Deeper/New.bin", plat::FileMode::ReadWriteOrCreate, plat::FileError::PathNotFound},
      // A file where a folder should be is a missing path too.
      {"../Resources/Scripts/Camera.ini/x", plat::FileMode::Read, plat::FileError::PathNotFound},
      {"", plat::FileMode::Read, plat::FileError::PathNotFound},
      // A folder is never a file, for reading or writing.
      {"../resources/scripts", plat::FileMode::Read, plat::FileError::AccessDenied},
      {"../resources/scripts", plat::FileMode::Write, plat::FileError::AccessDenied},
  };
  for (const Case& c : cases) {
    // Starts as a value that no row expects, so a successful Open has to write None itself.
    plat::FileError error = plat::FileError::Other;
    const plat::File file = plat::File::Open(c.path, c.mode, &error);
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_EQ(file.IsOpen(), c.error == plat::FileError::None) << c.path;
  }
}

TEST_F(FileTree, OpenDeniedByPermissions) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  const auto path = dir_ / "Resources/Scripts/Camera.ini";
  // Mode 0 takes the read right from the owner as well, which is what makes the open below fail
  // for the user who created the file.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Starts as None, so the AccessDenied checked below can only have come from Open.
  plat::FileError error = plat::FileError::None;
  EXPECT_FALSE(plat::File::Open(path.string(), plat::FileMode::Read, &error));
  EXPECT_EQ(error, plat::FileError::AccessDenied);
}

TEST_F(FileTree, ModesCreateTruncateOrKeep) {
  struct Case {
    plat::FileMode mode;
    bool existing;
    bool opens;
    bool canRead;
    std::string after; // the content once "AB" is written at offset 2
  };
  using M = plat::FileMode;
  // The length is given because the string would otherwise end at its first zero byte. This is
  // what "AB" written at offset 2 leaves in an empty file: two zero bytes for the gap, then the
  // letters.
  const std::string zeros("\0\0AB", 4);
  // Write empties an existing file, while WriteOrCreate keeps it: "AB" at offset 2 turns
  // "0123456789" into "01AB456789". Read and ReadWrite need the file to be there already. Write
  // and WriteOrCreate give a handle that cannot read.
  const Case cases[] = {
      {M::Read, true, true, true, "0123456789"},
      {M::Write, true, true, false, zeros},
      {M::WriteOrCreate, true, true, false, "01AB456789"},
      {M::ReadWrite, true, true, true, "01AB456789"},
      {M::ReadWriteOrCreate, true, true, true, "01AB456789"},
      {M::Read, false, false, false, ""},
      {M::Write, false, true, false, zeros},
      {M::WriteOrCreate, false, true, false, zeros},
      {M::ReadWrite, false, false, false, ""},
      {M::ReadWriteOrCreate, false, true, true, zeros},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each row gets a name of its own, so a row that expects no file never meets one left by an
    // earlier row.
    const std::string name = "file" + std::to_string(index++);
    const auto path = dir_ / name;
    if (c.existing) {
      dir_.Write(name, "0123456789");
    }
    plat::File file = plat::File::Open(path.string(), c.mode);
    ASSERT_EQ(file.IsOpen(), c.opens) << name;
    if (!c.opens) {
      EXPECT_FALSE(std::filesystem::exists(path)) << name << ": a failed open creates nothing";
      continue;
    }
    const bool writable = c.mode != M::Read;
    // Neither possible count is 99, so a refused write must set the count to 0 and not just leave
    // it alone.
    std::size_t done = 99;
    EXPECT_EQ(file.Write(2, "AB", 2, done), writable) << name;
    EXPECT_EQ(done, writable ? 2u : 0u) << name;
    char buffer[4] = {};
    // Just the right to read is checked here; the content is compared after the close.
    EXPECT_EQ(file.Read(0, buffer, sizeof buffer, done), c.canRead) << name;
    file.Close();
    EXPECT_EQ(Slurp(path), c.after) << name;
  }
}

TEST_F(FileTree, ReadsAndWritesAtOffsets) {
  plat::File file = plat::File::Open((dir_ / "data.bin").string(), plat::FileMode::ReadWriteOrCreate);
  ASSERT_TRUE(file);
  std::size_t done = 0;
  ASSERT_TRUE(file.Write(0, "hello", 5, done));
  // Past the end: the gap reads back as zeros.
  ASSERT_TRUE(file.Write(8, "xy", 2, done));
  // The last write ends at 8 + 2, so the size is 10 and offsets 5 to 7 are the gap.
  EXPECT_EQ(file.Size(), 10u);

  char buffer[16] = {};
  ASSERT_TRUE(file.Read(3, buffer, 7, done));
  EXPECT_EQ(done, 7u);
  // Seven bytes from offset 3 are "lo" at 3 and 4, zeros at 5 to 7 and "xy" at 8 and 9. Both
  // strings are built with a length because of the zeros inside.
  EXPECT_EQ(std::string(buffer, done), std::string("lo\0\0\0xy", 7));

  // Reads that reach the end stop there and still succeed.
  ASSERT_TRUE(file.Read(8, buffer, sizeof buffer, done));
  EXPECT_EQ(done, 2u);
  ASSERT_TRUE(file.Read(10, buffer, sizeof buffer, done));
  EXPECT_EQ(done, 0u);
  ASSERT_TRUE(file.Read(1000, buffer, sizeof buffer, done));
  EXPECT_EQ(done, 0u);
  // An offset no file can have fails instead of wrapping.
  EXPECT_FALSE(file.Read(~std::uint64_t{0}, buffer, sizeof buffer, done));
  // The offset is 2^64 - 2, so adding the two bytes would wrap the end of the write round to 0.
  EXPECT_FALSE(file.Write(~std::uint64_t{0} - 1, "ab", 2, done));
}

TEST_F(FileTree, HandlesMoveAndClose) {
  const std::string path = (dir_ / "Resources/Scripts/Camera.ini").string();
  plat::File a = plat::File::Open(path, plat::FileMode::Read);
  ASSERT_TRUE(a);
  plat::File b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Size(), 10u);

  plat::File c = plat::File::Open(path, plat::FileMode::Read);
  // c already has a file open here, so this covers assigning over a live handle and not just into
  // an empty one.
  c = std::move(b);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_FALSE(b.IsOpen());

  EXPECT_TRUE(c.Close());
  EXPECT_FALSE(c.Close()) << "closing twice reports the second";
  // Starts at 1, so the refused read has to set it to 0.
  std::size_t done = 1;
  char byte;
  EXPECT_FALSE(c.Read(0, &byte, 1, done));
  EXPECT_EQ(done, 0u);
  // A closed handle has size 0, the same as an empty file; only IsOpen tells the two apart.
  EXPECT_EQ(c.Size(), 0u);
}

TEST_F(FileTree, WidePathsBecomeUtf8) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the "1"
  // would otherwise become part of \xAC.
  dir_.Write("Resources/M\xC3\xBAsica/\xE2\x82\xAC"
             "1.wav",
             "riff");
  const ScopedWorkingDir cwd(dir_ / "Bin");
  plat::FileError error = plat::FileError::Other;
  const plat::File file =
      plat::File::Open(u"..\\resources\\M\u00FAsica\\\u20AC1.WAV", plat::FileMode::Read, &error);
  EXPECT_EQ(error, plat::FileError::None);
  ASSERT_TRUE(file);
  EXPECT_EQ(file.Size(), 4u);

  // x.wav does not exist either, but the folder is the first part that fails to match, hence
  // PathNotFound and not FileNotFound. The returned handle is dropped at once, as only the error
  // matters.
  plat::File::Open(u"..\\resources\\M\u00DAsica\\x.wav", plat::FileMode::Read, &error);
  EXPECT_EQ(error, plat::FileError::PathNotFound) << "\u00DA is not folded to \u00FA";
}

TEST_F(FileTree, ReadWholeFileWithinALimit) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  dir_.Write("Resources/empty.bin", "");
  const auto whole = plat::ReadWholeFile("../resources/scripts/camera.ini");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*whole, Bytes("0123456789"));

  // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9.
  EXPECT_TRUE(plat::ReadWholeFile("../Resources/Scripts/Camera.ini", 10).has_value());
  EXPECT_FALSE(plat::ReadWholeFile("../Resources/Scripts/Camera.ini", 9).has_value())
      << "one byte over the limit";

  const auto empty = plat::ReadWholeFile("../Resources/empty.bin");
  ASSERT_TRUE(empty.has_value()) << "an empty file is not a missing one";
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(plat::ReadWholeFile("../Resources/none.bin").has_value());
  EXPECT_FALSE(plat::ReadWholeFile("../Resources").has_value());
}

// The tools print the system's text for a failed whole-file read or write.
TEST_F(FileTree, WholeFileFailuresLeaveTheirReasonInErrno) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  // The file call runs while the argument is evaluated, so errno is read right after it, before a
  // gtest macro can disturb it. Success maps to 0, which no check below expects.
  const auto failsWith = [](bool ok) { return ok ? 0 : errno; };
  // Cleared so that a value left by the set-up cannot pass for the first call's reason.
  errno = 0;
  EXPECT_EQ(failsWith(plat::ReadWholeFile("../Resources/none.bin").has_value()), ENOENT);
  EXPECT_EQ(failsWith(plat::ReadWholeFile("../Resources").has_value()), EISDIR);
  EXPECT_EQ(failsWith(plat::ReadWholeFile("../Resources/Scripts/Camera.ini", 9).has_value()), EFBIG);
  EXPECT_EQ(failsWith(plat::WriteWholeFile("../Resources/NoFolder/x.bin", Bytes("x"))), ENOENT);
  EXPECT_EQ(failsWith(plat::WriteWholeFile("../Resources/Saves", Bytes("x"))), EISDIR);
  EXPECT_EQ(failsWith(plat::WriteWholeFile("/", Bytes("x"))), EISDIR);
}

TEST_F(FileTree, WriteWholeFileReplacesThroughTheResolvedName) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  const auto saves = dir_ / "Resources/Saves";
  const auto target = saves / "OptionsSave.bin";
  // With the common umask of 022 a new file would get 0644, so finding 0640 afterwards shows that
  // the old file's mode was carried over.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  ASSERT_TRUE(plat::WriteWholeFile("../resources/saves/optionssave.BIN", Bytes("new")));
  EXPECT_EQ(Slurp(target), "new") << "shorter content leaves nothing of the old";
  EXPECT_EQ(EntriesIn(saves), 1u) << "the same file was replaced; no temporary is left";
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ASSERT_TRUE(plat::WriteWholeFile("../Resources/Saves/Levels.bin", {}));
  // Existence is asked for on its own because Slurp gives "" for a missing file too.
  EXPECT_TRUE(plat::FileExists("../RESOURCES/SAVES/levels.bin"));
  EXPECT_EQ(Slurp(saves / "Levels.bin"), "");

  EXPECT_FALSE(plat::WriteWholeFile("../Resources/NoFolder/x.bin", Bytes("x")));
  EXPECT_FALSE(plat::WriteWholeFile("../Resources/Saves", Bytes("x"))) << "a folder is not replaced";
  EXPECT_TRUE(std::filesystem::is_directory(saves));
  // The two are OptionsSave.bin and Levels.bin; the failed writes above added nothing.
  EXPECT_EQ(EntriesIn(saves), 2u);
}

TEST_F(FileTree, FailedWholeFileWriteUnderAFileSizeLimitKeepsTheOldContent) {
  // A file-size limit makes the write fail part way, for root as for anyone.
  const auto saves = dir_ / "Resources/Saves";
  // 64 KiB is far over the 1024-byte limit set below, so the write cannot finish.
  const std::vector<std::uint8_t> big(64 * 1024, 0xAB);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the system call fails with EFBIG instead.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The soft limit alone is lowered. An ordinary user may raise it again up to the hard limit, but
  // could not undo a lowered hard limit.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = plat::WriteWholeFile((saves / "OptionsSave.bin").string(), big);
  // Taken at once, because the calls that restore the limit and the signal may change errno.
  const int why = errno;
  // The limit covers every file this process writes, so it is put back before any check can report
  // or return.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(why, EFBIG) << "the write's reason, not the clean-up's";
  EXPECT_EQ(Slurp(saves / "OptionsSave.bin"), "old save");
  EXPECT_EQ(EntriesIn(saves), 1u) << "the partial temporary is removed";
}

// The ways a write past the file-size limit can come out, as a child's exit code.
enum LimitedWriteOutcome : int {
  // The wanted outcome. Each other value names the first check that went wrong, in the order
  // WriteOverTheSizeLimit makes them.
  kFailedWithEfbig = 0,
  kSucceeded = 1,
  kOtherReason = 2,
  // A blocked signal that stays pending would strike as soon as it is unblocked, so a write that
  // hides SIGXFSZ must also consume it.
  kSignalLeftPending = 3,
  kSignalMaskChanged = 4,
  kSavesChanged = 5,
  // The limit could not be set, so the write was not tried.
  kNoLimit = 6,
};

// One write over a file-size limit of 16 bytes, with the limit's signal at the default
// the game starts with (it would end the process); what came of it. A death test runs
// in a fixture of its own, so the save folder is looked at here: one file, holding
// `kept` when that is given.
template <class Write>
int WriteOverTheSizeLimit(const std::filesystem::path& saves, const char* kept, Write write) {
  sigset_t maskBefore;
  // With a null new set the call ignores its first argument and just reads the current mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  // Nothing here lifts the limit again, so this function belongs in a child process that ends
  // right after it.
  if (!quill::test::LimitFileSizeOfThisProcess(16)) {
    return kNoLimit;
  }
  const bool written = write();
  // Saved before the signal calls below, which could overwrite it.
  const int why = errno;
  sigset_t pending;
  sigpending(&pending);
  sigset_t maskAfter;
  pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
  if (written) {
    return kSucceeded;
  }
  if (why != EFBIG) {
    return kOtherReason;
  }
  if (sigismember(&pending, SIGXFSZ) == 1) {
    return kSignalLeftPending;
  }
  // Membership of SIGXFSZ is all that is compared: it must be blocked after the write exactly when
  // it was blocked before.
  if (sigismember(&maskAfter, SIGXFSZ) != sigismember(&maskBefore, SIGXFSZ)) {
    return kSignalMaskChanged;
  }
  // Reading is not subject to the limit, so Slurp still works here. A null `kept` skips the
  // comparison for writes that are expected to change the file.
  const bool keptWhole = kept == nullptr || Slurp(saves / "OptionsSave.bin") == kept;
  return EntriesIn(saves) == 1 && keptWhole ? kFailedWithEfbig : kSavesChanged;
}

// A write past the limit fails as a full disk does, and the save is kept; the process
// is not ended by the limit's signal, which the game never asked for.
TEST_F(FileTree, AWriteOverTheFileSizeLimitFailsAndThePlayGoesOn) {
  // In this style the child starts the test program again and runs this test from its beginning,
  // so `saves` and `target` name the child's own tree there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto saves = dir_ / "Resources/Saves";
  const std::string target = (saves / "OptionsSave.bin").string();
  // Four times the limit of 16 bytes.
  const std::vector<std::uint8_t> big(64, 0xAB);
  // std::_Exit makes the outcome the child's exit status at once, without running destructors or
  // exit handlers.
  EXPECT_EXIT(
      std::_Exit(WriteOverTheSizeLimit(saves, "old save", [&] { return plat::WriteWholeFile(target, big); })),
      ::testing::ExitedWithCode(kFailedWithEfbig), "")
      << "whole-file write";
  // What fitted under the limit stays written, as on a full disk.
  EXPECT_EXIT(std::_Exit(WriteOverTheSizeLimit(saves, nullptr,
                                               [&] {
                                                 const plat::File file =
                                                     plat::File::Open(target, plat::FileMode::ReadWrite);
                                                 std::size_t done = 0;
                                                 // Bytes 0 to 15 fit and the rest do not, and the
                                                 // call as a whole must still report failure. The
                                                 // handle closes on leaving the lambda, before errno
                                                 // is read, so the close has to leave EFBIG in place.
                                                 return file.Write(0, big.data(), big.size(), done);
                                               })),
              ::testing::ExitedWithCode(kFailedWithEfbig), "")
      << "write through a handle";
}

TEST_F(FileTree, FailedWholeFileWriteInAReadOnlyFolderKeepsTheOldContent) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root (the file-size test covers this path)";
  }
  const auto saves = dir_ / "Resources/Saves";
  // Without write permission on the folder no entry can be added or replaced, though
  // OptionsSave.bin itself stays writable. The write has to fail instead of falling back to
  // overwriting the file in place.
  ASSERT_EQ(chmod(saves.c_str(), 0555), 0);
  const bool written = plat::WriteWholeFile((saves / "OptionsSave.bin").string(), Bytes("new save"));
  // Put back before the checks, so the tree can be cleaned up whatever they find.
  chmod(saves.c_str(), 0755);
  EXPECT_FALSE(written);
  EXPECT_EQ(Slurp(saves / "OptionsSave.bin"), "old save");
}

// The observer is a plain function with no state of its own, so the names it hears are kept in
// this one list for the whole process. A test has to clear it before use.
std::vector<std::string>& Requested() {
  static std::vector<std::string> requested;
  return requested;
}

void RecordRequest(std::string_view path) {
  // Copies the text, since the view need not stay valid after the call returns.
  Requested().emplace_back(path);
}

TEST_F(FileTree, TheRequestObserverHearsEveryAskedNameAsWritten) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  Requested().clear();
  plat::SetFileRequestObserver(RecordRequest);
  EXPECT_TRUE(plat::File::Open("..\\resources\\scripts\\CAMERA.ini", plat::FileMode::Read));
  EXPECT_FALSE(plat::File::Open("../Resources/Scripts/Missing.ini", plat::FileMode::Read));
  EXPECT_TRUE(plat::File::Open(u"../Resources/Saves/New.bin", plat::FileMode::Write));
  EXPECT_TRUE(plat::ReadWholeFile("../resources/saves/optionssave.bin"));
  EXPECT_FALSE(plat::FileExists("../Resources/Nothing.png"));
  // Null switches the observer off, so the FileExists that follows must not appear in the list.
  plat::SetFileRequestObserver(nullptr);
  EXPECT_TRUE(plat::FileExists("../Resources/Scripts/Camera.ini"));
  // Five calls give five names, in call order: failed requests count, the UTF-16 name arrives as
  // UTF-8, and ReadWholeFile reports its file once.
  EXPECT_EQ(Requested(),
            (std::vector<std::string>{"..\\resources\\scripts\\CAMERA.ini",
                                      "../Resources/Scripts/Missing.ini", "../Resources/Saves/New.bin",
                                      "../resources/saves/optionssave.bin", "../Resources/Nothing.png"}));
}

} // namespace
