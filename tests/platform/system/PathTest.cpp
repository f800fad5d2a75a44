/*
 * Checks path handling in two stages: NormalizePath, ParentPath and LastPathPart work on text
 * alone, while ResolvePath, GetPathKind and FolderExists look at a real tree. Resolving normalizes
 * the path and then matches it part by part against the names on disk, ignoring ASCII case. What
 * cannot be found is kept as written, so the result may name a file that does not exist yet.
 */
#include "platform/system/Path.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

TEST(Path, NormalizeIsLexical) {
  using namespace std::string_literals;
  // Uses std::string and not char pointers because the last row has a zero byte inside, which the
  // "s" suffix keeps.
  struct Case {
    std::string in;
    std::string out;
  };
  // Nothing here has to exist on disk. A ".." cancels the part before it; with nothing left to
  // cancel it stays in a relative path and vanishes at the root. In "a/b/../../../.." two of the
  // four cancel "b" and "a", which leaves "../..".
  const Case cases[] = {
      {"", ""},
      {".", "."},
      {"./", "."},
      {"a/..", "."},
      {"a/../b", "b"},
      {".\\../Resources/Scripts/Camera.ini", "../Resources/Scripts/Camera.ini"},
      {"..\\..\\x", "../../x"},
      {"a/../../x", "../x"},
      {"a/b/../../../..", "../.."},
      {"a\\\\b//c/", "a/b/c"},
      {"/..", "/"},
      {"/../a/./b/../c", "/a/c"},
      {"\\a\\b", "/a/b"},
      {"a/b\0c/d"s, "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::NormalizePath(c.in), c.out) << "'" << c.in << "'";
  }
}

TEST(Path, ParentAndLastPart) {
  struct Case {
    const char* path;
    const char* parent;
    const char* last;
  };
  // A bare name has the parent ".", and a name directly under the root has "/", so the parent is a
  // usable folder in both cases.
  const Case cases[] = {
      {"a/b", "a", "b"},
      {"b", ".", "b"},
      {"/b", "/", "b"},
      {"../Saves/Options.bin", "../Saves", "Options.bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ParentPath(c.path), c.parent) << c.path;
    EXPECT_EQ(plat::LastPathPart(c.path), c.last) << c.path;
  }
}

// The layout the game runs in: the executable's folder beside the resource tree.
class PathTree : public testing::Test {
protected:
  // mix.txt and MIX.txt must be two separate files, so this tree needs a file system that tells
  // case apart.
  PathTree() {
    dir_.Write("Resources/Scripts/Camera.ini", "[Target_Offset]\n");
    dir_.Write("Resources/Saves/OptionsSave.bin", "x");
    dir_.Write("Resources/Scripts/mix.txt", "lower");
    dir_.Write("Resources/Scripts/MIX.txt", "upper");
    dir_.Write("Resources/Scripts/R\xC3\xA9sum\xC3\xA9.txt", "utf-8 name");
    std::filesystem::create_directories(dir_ / "Bin");
  }

  TempDir dir_;
};

TEST_F(PathTree, ResolvesEachPartWithoutRegardToCase) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    const char* in;
    const char* out;
  };
  // "Missing/.." is cancelled before the disk is looked at, so that folder need not exist. For
  // "Mix.TXT" both files match when folded, and MIX.txt wins because "I" (49 hex) sorts before "i"
  // (69 hex).
  const Case cases[] = {
      {"../resources/scripts/camera.INI", "../Resources/Scripts/Camera.ini"},
      {"..\\RESOURCES\\Scripts\\Camera.ini", "../Resources/Scripts/Camera.ini"},
      {".\\../Resources/Scripts/Camera.ini", "../Resources/Scripts/Camera.ini"},
      {"Missing/../../resources//scripts/./camera.ini", "../Resources/Scripts/Camera.ini"},
      {"../resources/saves", "../Resources/Saves"},
      // A missing file in a found folder: the folder resolves, the name stays.
      {"../resources/saves/New.bin", "../Resources/Saves/New.bin"},
      // From the first part nothing matches, the rest stays as written.
      {"../RESOURCES/newFolder/scripts/Camera.ini", "../Resources/newFolder/scripts/Camera.ini"},
      // Exact names win over folded ones; without an exact name the first by bytes.
      {"../resources/scripts/mix.txt", "../Resources/Scripts/mix.txt"},
      {"../resources/scripts/MIX.txt", "../Resources/Scripts/MIX.txt"},
      {"../resources/scripts/Mix.TXT", "../Resources/Scripts/MIX.txt"},
      // Only ASCII letters fold: "É" (C3 89) is not "é" (C3 A9).
      {"../resources/scripts/R\xC3\xA9SUM\xC3\xA9.TXT", "../Resources/Scripts/R\xC3\xA9sum\xC3\xA9.txt"},
      {"../resources/scripts/R\xC3\x89SUM\xC3\x89.TXT", "../Resources/Scripts/R\xC3\x89SUM\xC3\x89.TXT"},
      {"", ""},
      {".", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ResolvePath(c.in), c.out) << c.in;
  }
}

TEST_F(PathTree, ResolvesAbsolutePaths) {
  const std::string root = dir_.Str();
  EXPECT_EQ(plat::ResolvePath(root + "/RESOURCES/scripts/camera.ini"),
            root + "/Resources/Scripts/Camera.ini");
  // "bin\.." cancels as text, and the trailing separator is dropped.
  EXPECT_EQ(plat::ResolvePath(root + "\\bin\\..\\Resources\\SAVES\\"), root + "/Resources/Saves");
}

TEST_F(PathTree, KindOfWhatAPathNames) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    const char* path;
    plat::PathKind kind;
  };
  // The empty path is Missing and does not stand for the current folder.
  const Case cases[] = {
      {"../resources/scripts/camera.ini", plat::PathKind::File},
      {"../resources/scripts", plat::PathKind::Folder},
      {"..", plat::PathKind::Folder},
      {"../resources/scripts/none.ini", plat::PathKind::Missing},
      {"../none/camera.ini", plat::PathKind::Missing},
      {"", plat::PathKind::Missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::GetPathKind(c.path), c.kind) << c.path;
  }
  EXPECT_TRUE(plat::FolderExists("../RESOURCES/saves"));
  // The file exists, so this shows that FolderExists asks for the kind and not just for presence.
  EXPECT_FALSE(plat::FolderExists("../Resources/Saves/OptionsSave.bin"));
}

} // namespace
