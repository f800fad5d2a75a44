// The sample tree's effects: twenty scripts in template order, each of the effect type
// its template's class reads, and every picture and mesh they name written beside them.
#include "tools/effects/SampleEffectTree.h"

#include "platform/system/File.h"
#include "platform/system/Path.h"
#include "platform/system/ProfileFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

// The template table's names and effect types, in index order.
const std::vector<std::pair<const char*, const char*>> kTemplates = {{"TestParticle", "particle"},
                                                                     {"MusicNotes", "particle"},
                                                                     {"PuddingSplat", "decal"},
                                                                     {"PuddingDrops", "particle"},
                                                                     {"PuddingSplatEnd", "decal"},
                                                                     {"TapiocaRadius", "decal"},
                                                                     {"RurMarker", "decal"},
                                                                     {"WaddlerMarker", "decal"},
                                                                     {"WalkerMarker", "decal"},
                                                                     {"WheelerMarker", "decal"},
                                                                     {"ThoughtBubble", "thoughtbubble"},
                                                                     {"LaserDot", "billboard"},
                                                                     {"EnergyDrink", "geometry"},
                                                                     {"Whistle", "geometry"},
                                                                     {"GunSmoke", "particle"},
                                                                     {"Confetti", "particle"},
                                                                     {"RetireeStun", "geometry"},
                                                                     {"DeathPoof", "particle"},
                                                                     {"SmokePoof", "particle"},
                                                                     {"SlotMachine", "particle"}};

// An absent section or key gives "MISSING", so a comparison or a path built from it fails visibly
// instead of passing as empty.
std::string Get(const plat::ProfileDocument& doc, const std::string& section, const char* key) {
  char buffer[256];
  const std::uint32_t n = doc.GetString(section, key, "MISSING", buffer, sizeof buffer);
  return std::string(buffer, n);
}

// Every test gets a fresh tree: the constructor writes it into a temporary folder that lives as
// long as the fixture. The tests then step into its "Bin" folder and use the same kind of relative
// paths as the scripts do.
class SampleEffectTreeTest : public ::testing::Test {
protected:
  SampleEffectTreeTest() {
    std::string error;
    // The fatal ASSERT macros return from the function and cannot be used in a constructor. A
    // failed write is therefore recorded here, and the test body still runs.
    EXPECT_TRUE(tools::WriteSampleEffectTree(dir_.Path(), error)) << error;
    // The tests make this their working folder, so it has to exist even if the effect writer did
    // not create it. An existing folder is no error.
    std::filesystem::create_directories(dir_ / "Bin");
  }

  // The game names files relative to "Bin", in any letter case.
  void ExpectThere(const std::string& path, const std::string& what) const {
    // The path is resolved against the working folder, so the caller must already be inside "Bin".
    // A folder of that name does not count as a file.
    EXPECT_EQ(plat::GetPathKind(path), plat::PathKind::File) << what << ": " << path;
  }

  TempDir dir_;
};

TEST_F(SampleEffectTreeTest, TwentyScriptsOfTheirTemplatesTypes) {
  const auto scripts = tools::SampleEffectScripts();
  // Sizes are compared first and end the test on a mismatch, because the loop uses one index for
  // both lists.
  ASSERT_EQ(scripts.size(), kTemplates.size());
  // Declared after the tree is written and destroyed before the fixture, so it never outlives the
  // folder it points into.
  const ScopedWorkingDir cwd(dir_ / "Bin");
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Position matters as well as name: script i must be template i, so two swapped scripts fail
    // even though both files exist.
    EXPECT_EQ(scripts[i].name, kTemplates[i].first);
    const auto doc = plat::ProfileDocument::Read("../resources/scripts/" + scripts[i].name + ".effect");
    ASSERT_TRUE(doc.has_value()) << scripts[i].name;
    // The type is read from the file on disk, not from the script in memory, so the writing is
    // covered too.
    EXPECT_EQ(Get(*doc, "EFFECT PROPERTIES", "EffectType"), kTemplates[i].second) << scripts[i].name;
  }
}

TEST_F(SampleEffectTreeTest, EveryPictureAndMeshTheScriptsNameIsThere) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  // Walks the scripts in memory and looks up what they name on disk. New scripts and sections are
  // covered without a change here, but a file named under a key other than Texture or Mesh is not
  // seen by this loop.
  for (const tools::SampleEffectScript& sample : tools::SampleEffectScripts()) {
    for (const tools::EffectScript::Section& section : sample.script.Sections()) {
      for (const tools::EffectScript::Key& key : section.keys) {
        if (key.name == "Texture" || key.name == "Mesh") {
          // The value is used exactly as the script spells it, and the script and section names go
          // into the failure message.
          ExpectThere(key.value, sample.name + " " + section.name);
        }
      }
    }
  }
  // The thought bubble's frames: normal ones for all fourteen, fading ones for the first seven.
  const auto bubble = plat::ProfileDocument::Read("../resources/scripts/ThoughtBubble.effect");
  // Must hold before the document is dereferenced below.
  ASSERT_TRUE(bubble.has_value());
  EXPECT_EQ(bubble->GetInt("THOUGHT BUBBLE", "NumBubbles", 0), 14);
  // Bubble frames are not named whole by any key; their paths are put together from three numbered
  // ones. For bubble 0 the stem is Loc0 followed directly by ID0, and the files are the stem with
  // "_01", "_02" and "_03", a dot and Fmt0. In all that makes 14 x 3 = 42 normal frames and 7 x 3
  // = 21 fading ones.
  for (int b = 0; b < 14; ++b) {
    const std::string n = std::to_string(b);
    const std::string stem = Get(*bubble, "THOUGHT BUBBLE", ("Loc" + n).c_str()) +
                             Get(*bubble, "THOUGHT BUBBLE", ("ID" + n).c_str());
    const std::string format = Get(*bubble, "THOUGHT BUBBLE", ("Fmt" + n).c_str());
    for (int frame = 1; frame <= 3; ++frame) {
      char number[8];
      // The zero is a fixed prefix, not padding, so this gives two digits only for frames 1 to 9.
      std::snprintf(number, sizeof number, "0%d", frame);
      ExpectThere(stem + "_" + number + "." + format, "bubble " + n);
      // Bubbles 0 to 6 have fading frames, with "_fade" placed between the frame number and the
      // extension.
      if (b < 7) {
        ExpectThere(stem + "_" + number + "_fade." + format, "bubble " + n);
      }
    }
  }
}

} // namespace
