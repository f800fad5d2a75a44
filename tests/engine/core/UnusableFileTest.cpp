// The built game on the whole sample tree with one of its files taken away, garbled or
// a folder in its place, as a player's copy may be: the game goes on, and standard
// error says which file and why, once, in the voice of the start-up line (an effect
// file that does not compile gets the "D3D Error" box instead, which names it and gives
// the compiler's words).
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WrittenOnce.h"
#include "tools/sample/SampleTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quill::test::ChildProcess;

// What stands at the file's path when the game starts: nothing, a regular file holding kGarbled,
// or an empty directory. The original is removed in all three cases, so Removed needs no branch in
// the test.
enum class Breakage { Removed, Garbled, Folder };

constexpr char kGarbled[] = "this file was garbled\n";

struct UnusableFileCase {
  const char* name;
  // Spelled as on disk, apart from the path in the expected lines:
  // "Resources/Textures/loadingscreen0.png" here is "../resources/textures/loadingscreen0.png"
  // there.
  const char* file; // under the sample tree
  Breakage breakage;
  // Whole lines, compared letter for letter; a line the game should say twice would have to stand
  // here twice.
  std::vector<std::string> lines; // on standard error, in any order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnusableFileCase.
void PrintTo(const UnusableFileCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kInitBank = "quillmere: Source/Audio/Banks/Windows/Init.bnk: ";
const std::string kMainBank = "quillmere: Source/Audio/Banks/Windows/SoundBank.bnk: ";
const std::string kNoSounds = "; the game goes on without its sounds";
// A broken init bank costs two lines, its own and this one for the bank that depends on it. These
// strings are initialised in the order they are written, so kMainBank and kNoSounds must stay
// above.
const std::string kAfterInit =
    kMainBank + "cannot load without the init bank Source/Audio/Banks/Windows/Init.bnk" + kNoSounds;
const std::string kLevel = "quillmere: ../resources/Levels/Level1/Level.meb: ";
const std::string kTexture = "quillmere: ../resources/textures/loadingscreen0.png: ";
const std::string kFont = "quillmere: ../resources/fonts/Whiskey-Town-Sober.bff: ";
const std::string kProp = "quillmere: ../resources/Levels/Props/Prop1.meb: ";
// The capital R differs from the prefixes around it and matters, since the comparison is
// case-sensitive.
const std::string kObjectNames = "quillmere: ../Resources/Scripts/LevelObjects.xml: ";
const std::string kCollision = "quillmere: ../resources/Levels/Level1/Level.meb.AABBcollision: ";

const UnusableFileCase kCases[] = {
    {"InitBankRemoved",
     "Bin/Source/Audio/Banks/Windows/Init.bnk",
     Breakage::Removed,
     {kInitBank + "no such file" + kNoSounds, kAfterInit}},
    {"InitBankGarbled",
     "Bin/Source/Audio/Banks/Windows/Init.bnk",
     Breakage::Garbled,
     {kInitBank + "not a sound bank, or a damaged one" + kNoSounds, kAfterInit}},
    {"SoundBankRemoved",
     "Bin/Source/Audio/Banks/Windows/SoundBank.bnk",
     Breakage::Removed,
     {kMainBank + "no such file" + kNoSounds}},
    {"SoundBankGarbled",
     "Bin/Source/Audio/Banks/Windows/SoundBank.bnk",
     Breakage::Garbled,
     {kMainBank + "not a sound bank, or a damaged one" + kNoSounds}},
    {"LevelGeometryRemoved",
     "Resources/Levels/Level1/Level.meb",
     Breakage::Removed,
     {kLevel + "no such file; the level stays empty"}},
    {"LevelGeometryGarbled",
     "Resources/Levels/Level1/Level.meb",
     Breakage::Garbled,
     {kLevel + "not a level geometry file of version 2; the level stays empty"}},
    {"ShaderRemoved",
     "Resources/Shaders/blurShadows.fx",
     Breakage::Removed,
     {"quillmere: ../resources/shaders/blurShadows.fx: no such file; what it draws is left out"}},
    {"ShaderGarbled",
     "Resources/Shaders/blurShadows.fx",
     Breakage::Garbled,
     {"[message box] D3D Error: ../resources/shaders/blurShadows.fx(1): the file must begin with \"quillfx "
      "1\""}},
    {"TextureRemoved",
     "Resources/Textures/loadingscreen0.png",
     Breakage::Removed,
     {kTexture + "no such file; drawn without this picture"}},
    {"ShaderFolder",
     "Resources/Shaders/blurShadows.fx",
     Breakage::Folder,
     {"quillmere: ../resources/shaders/blurShadows.fx: Is a directory; what it draws is left out"}},
    {"TextureFolder",
     "Resources/Textures/loadingscreen0.png",
     Breakage::Folder,
     {kTexture + "Is a directory; drawn without this picture"}},
    {"TextureGarbled",
     "Resources/Textures/loadingscreen0.png",
     Breakage::Garbled,
     {kTexture + "not a PNG, JPG or TGA picture the game can read; drawn without it"}},
    {"FontRemoved",
     "Resources/Fonts/Whiskey-Town-Sober.bff",
     Breakage::Removed,
     {kFont + "no such file; texts in this font are left out"}},
    {"FontGarbled",
     "Resources/Fonts/Whiskey-Town-Sober.bff",
     Breakage::Garbled,
     {kFont +
      "not a bitmap font: the file does not begin with the font's magic bytes; texts in this font are "
      "left out"}},
    {"LevelGeometryFolder",
     "Resources/Levels/Level1/Level.meb",
     Breakage::Folder,
     {kLevel + "Is a directory; the level stays empty"}},
    {"MeshRemoved",
     "Resources/Levels/Props/Prop1.meb",
     Breakage::Removed,
     {kProp + "no such file; what it shows is left out"}},
    {"MeshFolder",
     "Resources/Levels/Props/Prop1.meb",
     Breakage::Folder,
     {kProp + "Is a directory; what it shows is left out"}},
    {"ObjectNamesRemoved",
     "Resources/Scripts/LevelObjects.xml",
     Breakage::Removed,
     {kObjectNames + "no such file; the level's objects are left out"}},
    {"ObjectNamesFolder",
     "Resources/Scripts/LevelObjects.xml",
     Breakage::Folder,
     {kObjectNames + "Is a directory; the level's objects are left out"}},
    {"CollisionRemoved",
     "Resources/Levels/Level1/Level.meb.AABBcollision",
     Breakage::Removed,
     {kCollision + "no such file; the level has no collision boxes"}},
    {"CollisionFolder",
     "Resources/Levels/Level1/Level.meb.AABBcollision",
     Breakage::Folder,
     {kCollision + "Is a directory; the level has no collision boxes"}},
};

// GoogleTest builds a new fixture for each case, so a file broken in one tree cannot affect the
// next case.
class UnusableFileTest : public ::testing::TestWithParam<UnusableFileCase> {
protected:
  quill::test::TempDir tree;
  // Becomes the game's XDG_RUNTIME_DIR, which keeps what it puts there apart from the user's
  // session and from other runs.
  quill::test::TempDir runtime;
};

// A closing newline adds no empty line: "a\nb\n" gives "a" and "b", and empty text gives nothing.
// An empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The level and the menu's font come with the main menu, after the splash screens.
TEST_P(UnusableFileTest, TheGameGoesOnAndSaysWhichFileAndWhyOnce) {
  const UnusableFileCase& c = GetParam();
  std::string error;
  ASSERT_TRUE(quill::test::WriteOnceAndCopy(::tools::WriteSampleTree, tree.Path(), error)) << error;
  const std::filesystem::path broken = tree / c.file;
  // remove returns false when nothing was there, so a mistyped path in kCases fails here instead
  // of testing an undamaged tree. It also clears the path for create_directory, which returns
  // false if a directory already exists.
  ASSERT_TRUE(std::filesystem::remove(broken)) << broken;
  if (c.breakage == Breakage::Garbled) {
    tree.Write(c.file, kGarbled);
  } else if (c.breakage == Breakage::Folder) {
    ASSERT_TRUE(std::filesystem::create_directory(broken)) << broken;
  }

  ChildProcess game(
      QUILL_GAME_EXECUTABLE, {}, tree / "Bin",
      {{"QUILL_VIDEO", "headless"}, {"QUILL_AUDIO", "null"}, {"XDG_RUNTIME_DIR", runtime.Str()}});
  ASSERT_TRUE(game.Started());
  std::vector<std::string> seen;
  // A working copy that shrinks as lines arrive; c.lines stays whole for the final comparison.
  std::vector<std::string> missing = c.lines;
  // Waits for the lines themselves, because some files are read only after the splash screens and
  // an early SIGTERM could end the game before it reaches them. With InitBankRemoved, two lines
  // must be struck off before the loop ends.
  while (!missing.empty()) {
    const std::string line = game.NextErrorLine();
    if (line.empty()) {
      break; // none came in time
    }
    seen.push_back(line);
    // An unexpected line erases nothing here, but it stays in seen and fails the comparison at the
    // end.
    std::erase(missing, line);
  }
  // An EXPECT, so that after a missing line the game is still told to stop and waited for.
  EXPECT_TRUE(missing.empty()) << "not said: " << ::testing::PrintToString(missing)
                               << "\nsaid: " << ::testing::PrintToString(seen);
  game.Signal(SIGTERM);
  const quill::test::ProcessEnding ending = game.Wait();
  // SIGTERM's default action would kill the process, so exit code 0 shows that the game handled
  // the signal and ended by itself.
  EXPECT_EQ(ending.exitCode, 0) << "the game goes on until it is asked to end";

  // Adds what was written after the loop stopped reading, so a repeat or a new complaint during
  // shutdown counts too.
  for (const std::string& line : Lines(game.ErrorOutput())) {
    seen.push_back(line);
  }
  std::vector<std::string> expected = c.lines;
  std::vector<std::string> said;
  for (const std::string& line : seen) {
    // rfind with position 0 can match only at the start, so this is a prefix test. Lines about the
    // window do not concern the broken file and are left out.
    if (line.rfind("quillmere: window: ", 0) != 0) {
      said.push_back(line);
    }
  }
  // Sorting makes the order irrelevant but keeps duplicates: one expected line said twice gives
  // two entries against one and fails, which a set would hide.
  std::sort(expected.begin(), expected.end());
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, expected) << "each line once, and nothing else";
}

INSTANTIATE_TEST_SUITE_P(SampleTree, UnusableFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnusableFileCase>& info) {
                           // Becomes the last part of the test's name, so each name in kCases must
                           // be unique and use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

} // namespace
