/*
 * Checks how lighting files become light records, first from bytes in memory and then through the
 * loader that fills the deferred renderer. The test files are built with WriteLighting, and the
 * resulting records are turned into one-line texts and compared with the expected ones. Loader
 * tests write the bytes into the fixture's tree, load them by path, and also look at the recorded
 * message boxes and the list of noted unusable files. That list outlives a single test, so the
 * tests that read it clear it before and after.
 */
#include "engine/render/LightingFile.h"

#include "engine/base/FileNotice.h"
#include "support/engine/RendererFixture.h"
#include "tools/formats/LightingWriter.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>

namespace quill::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tools::AmbientLightEntry;
using tools::LightingEntry;
using tools::PointLightEntry;
using tools::WriteLighting;

// A light in one line: "ambient (r, g, b) x intensity" or "point (r, g, b) x intensity
// at (x, y, z) ^exponent [shadows] last N".
std::string DescribeLight(const CLightRecord& light) {
  // Long enough for the short values used here; snprintf would cut a longer text instead of
  // overrunning the array.
  char text[200];
  if (light.type == CLightRecord::kPoint) {
    std::snprintf(text, sizeof text, "point (%g, %g, %g) x %g at (%g, %g, %g) ^%u%s last %u",
                  static_cast<double>(light.red), static_cast<double>(light.green),
                  static_cast<double>(light.blue), static_cast<double>(light.intensity),
                  static_cast<double>(light.position.x), static_cast<double>(light.position.y),
                  static_cast<double>(light.position.z), light.attenuationExponent,
                  light.castsShadows ? " shadows" : "", light.lastWord);
  } else {
    // Other types print their number, so an ambient light reads as type 0 and an unexpected type
    // shows up in the comparison.
    std::snprintf(text, sizeof text, "type %d (%g, %g, %g) x %g", light.type, static_cast<double>(light.red),
                  static_cast<double>(light.green), static_cast<double>(light.blue),
                  static_cast<double>(light.intensity));
  }
  std::string out = text;
  // These suffixes appear when a flag is not as the expected texts assume, so a light that came
  // out disabled or halved fails the comparison.
  out += light.enabled ? "" : " disabled";
  out += light.halfIntensity ? " half" : "";
  return out;
}

std::vector<std::string> DescribeLights(const std::vector<CLightRecord>& lights) {
  std::vector<std::string> out;
  for (const CLightRecord& light : lights) {
    out.push_back(DescribeLight(light));
  }
  return out;
}

// The three colours differ from each other, as do the three coordinates, so swapped or shifted
// fields change the text. The unused word holds a value that would spoil the next field if the
// reader failed to skip it.
LightingEntry Lamp() {
  LightingEntry lamp = PointLightEntry(1.0f, 0.5f, 0.25f, 2.0f, 3.0f, 4.0f, 5.0f, 2, true);
  lamp.unused = 0xDEADBEEF;
  lamp.lastWord = 77;
  return lamp;
}

LightingEntry Sky() {
  return AmbientLightEntry(0.25f, 0.5f, 0.75f, 0.5f);
}

// An entry for types other than ambient and point. The reader cases below expect it to take up its
// type word alone.
LightingEntry OfType(std::uint32_t type) {
  LightingEntry entry;
  entry.type = type;
  return entry;
}

// The entry is given x 3 and z 5 but the record holds -3 and -5: x and z change sign between file
// and record, and y does not. The unused word is not part of the text.
const std::string kLamp = "point (1, 0.5, 0.25) x 2 at (-3, 4, -5) ^2 shadows last 77";
const std::string kSky = "type 0 (0.25, 0.5, 0.75) x 0.5";

// The bytes of `entries` without their last `cut` bytes.
Bytes CutShort(const std::vector<LightingEntry>& entries, std::size_t cut) {
  // The cut must not exceed the size of the file, since the unsigned subtraction would wrap round
  // to a huge length.
  Bytes bytes = WriteLighting(entries);
  bytes.resize(bytes.size() - cut);
  return bytes;
}

struct ReaderCase {
  std::string name;
  // Called from the test body, so the bytes are built when the case runs.
  std::function<Bytes()> bytes;
  std::vector<std::string> lights;
  // The expected return value of ReadLightingFile: true when the file holds as many entries as its
  // count promises, even if none of them is a light.
  bool complete;
};
void PrintTo(const ReaderCase& c, std::ostream* os) {
  *os << c.name;
}

// Offsets from the end of a file whose last entry is a point light: a cut of n bytes
// ends the file inside the field that holds its n-th last byte.
struct Cut {
  const char* field;
  std::size_t bytes;
};
// The last word takes the final 4 bytes, the shadow flag 1 and the exponent 4, so cutting 7 bytes
// leaves 2 of the exponent's. The Type cut of 43 leaves 2 bytes of the type word.
constexpr Cut kPointCuts[] = {{"Type", 43}, {"UnusedWord", 39}, {"Red", 35},    {"Green", 31},
                              {"Blue", 27}, {"Intensity", 23},  {"X", 19},      {"Y", 15},
                              {"Z", 11},    {"Exponent", 7},    {"Shadows", 5}, {"LastWord", 1}};
// Six fields of 4 bytes make 24, so a cut of 22 leaves 2 bytes of the type word.
constexpr Cut kAmbientCuts[] = {{"Type", 22},  {"UnusedWord", 18}, {"Red", 14},
                                {"Green", 10}, {"Blue", 6},        {"Intensity", 1}};

std::vector<ReaderCase> ReaderCases() {
  std::vector<ReaderCase> cases = {
      {"NoEntries", [] { return WriteLighting({}); }, {}, true},
      {"NoCount", [] { return Bytes{}; }, {}, false},
      {"CountCutShort",
       [] {
         // Two of the count's four bytes.
         return Bytes{1, 0};
       },
       {},
       false},
      {"AmbientThenPoint",
       [] {
         return WriteLighting({Sky(), Lamp()});
       },
       {kSky, kLamp},
       true},
      {"TypeTwoInTheMiddleTakesOnlyItsTypeWord",
       [] {
         // Type 2 yields no record, yet it uses up one of the three counted entries. The lamp is
         // read correctly after it if nothing but the type word was skipped.
         return WriteLighting({Sky(), OfType(2), Lamp()});
       },
       {kSky, kLamp},
       true},
      // Type 2 has no fields: the word after it is the next entry's type, here the
      // type word of an ambient light that the count still covers.
      {"TypeTwoFirst",
       [] {
         return WriteLighting({OfType(2), Sky()});
       },
       {kSky},
       true},
      {"NegativeTypeHasNoFields",
       [] {
         // Read as a signed word this type is -1. It is passed over in the same way as type 2.
         return WriteLighting({OfType(0xFFFFFFFF), Lamp()});
       },
       {kLamp},
       true},
      {"CountLargerThanTheFile",
       [] {
         // The count fits in 32 bits but is far beyond the data. Reading has to stop at the end of
         // the bytes, and reserving room for that many records up front would ask for an enormous
         // block.
         return WriteLighting({Sky(), Lamp()}, 4'000'000'000u);
       },
       {kSky, kLamp},
       false},
      {"CountSmallerThanTheFile",
       [] {
         // The count decides where reading ends. The sky after the first entry is ignored, and the
         // file still passes as complete.
         return WriteLighting({Lamp(), Sky()}, 1);
       },
       {kLamp},
       true},
  };
  for (const Cut& cut : kPointCuts) {
    cases.push_back({std::string("PointCutIn") + cut.field,
                     [cut] {
                       // The sky stands whole before the cut and must survive, while nothing of
                       // the half-read lamp may appear. The lambda runs after the loop has ended
                       // and so keeps its own copy of the cut.
                       return CutShort({Sky(), Lamp()}, cut.bytes);
                     },
                     {kSky},
                     false});
  }
  for (const Cut& cut : kAmbientCuts) {
    cases.push_back({std::string("AmbientCutIn") + cut.field,
                     [cut] {
                       // The same with the kinds exchanged, so the ambient light is the one that
                       // breaks off.
                       return CutShort({Lamp(), Sky()}, cut.bytes);
                     },
                     {kLamp},
                     false});
  }
  return cases;
}

class LightingReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// The return value and the list are checked separately, because an incomplete file still hands
// over the lights read before its end.
TEST_P(LightingReaderTest, KeepsTheWholeEntriesInFileOrder) {
  const ReaderCase& c = GetParam();
  const Bytes bytes = c.bytes();
  std::vector<CLightRecord> lights;
  EXPECT_EQ(ReadLightingFile(bytes, lights), c.complete);
  EXPECT_EQ(DescribeLights(lights), c.lights);
}

INSTANTIATE_TEST_SUITE_P(Files, LightingReaderTest, ::testing::ValuesIn(ReaderCases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// Ties the cut tables to the sizes that the writer produces: 49 bytes for a lamp alone and 28 for
// a sky, each with 4 for the count and 4 for the type word. Just the first cut of each table is
// compared, so a change of the field layout means going through the other cuts by hand.
TEST(LightingReaderCuts, EachCutEndsInsideTheFieldItNames) {
  // The point light's fields after its type word: 4 + 12 + 4 + 12 + 4 + 1 + 4 = 41.
  EXPECT_EQ(WriteLighting({Lamp()}).size(), 4u + 4u + 41u);
  EXPECT_EQ(WriteLighting({Sky()}).size(), 4u + 4u + 20u);
  EXPECT_EQ(kPointCuts[0].bytes, 41u + 2u) << "inside the type word";
  EXPECT_EQ(kAmbientCuts[0].bytes, 20u + 2u);
}

// The record already in the list, marked with type 7, must stay in front. Loading several files
// into one level relies on this.
TEST(LightingReaderCuts, AppendsToWhatTheListHolds) {
  std::vector<CLightRecord> lights(1);
  lights[0].type = 7;
  ReadLightingFile(WriteLighting({Lamp()}), lights);
  EXPECT_EQ(DescribeLights(lights), (std::vector<std::string>{"type 7 (0, 0, 0) x 0", kLamp}));
}

// The reader as the level loader calls it, over files in the renderer fixture's tree.
class LoadLightingFileTest : public RendererTest {
protected:
  // Writes below the fixture's directory, while Load reaches the same file through a path that
  // first goes up one folder.
  void WriteFile(const std::string& name, const Bytes& bytes) {
    dir_.Write("resources/levels/" + name, AsText(bytes));
  }
  void Load(const std::string& name) {
    LoadLightingFile(renderer.Deferred(), video, "../resources/levels/" + name);
  }
  // Adds the effect's file name to each light's text. The effect handle is looked up and
  // dereferenced, so this suits lights that came through the loader with their effect set.
  std::vector<std::string> Lights() const {
    std::vector<std::string> out;
    for (const auto& light : renderer.Deferred().Lights()) {
      out.push_back(DescribeLight(*light) + " " + FileName(video.GetResource(light->effect)->FileName()));
    }
    return out;
  }
};

// The second load adds to the lights of the first instead of replacing them, and each record gets
// the effect that fits its type.
TEST_F(LoadLightingFileTest, TwoFilesInARowGiveBothSetsInOrderEachWithItsKindsEffect) {
  WriteFile("one.lighting", WriteLighting({Lamp(), Sky()}));
  WriteFile("two.lighting", WriteLighting({Sky()}));
  Load("one.lighting");
  Load("two.lighting");
  EXPECT_EQ(Lights(),
            (std::vector<std::string>{kLamp + " deferredPointLight.fx", kSky + " deferredAmbientLight.fx",
                                      kSky + " deferredAmbientLight.fx"}));
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

// A count of 0 is a valid file, unlike a file without any bytes, which is reported as damaged
// further down.
TEST_F(LoadLightingFileTest, AFileWithoutEntriesAddsNothingAndSaysNothing) {
  WriteFile("empty.lighting", WriteLighting({}));
  Load("empty.lighting");
  EXPECT_TRUE(renderer.Deferred().Lights().empty());
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

// A missing file is the one case here that raises a message box; damaged files are noted in a list
// instead.
TEST_F(LoadLightingFileTest, AMissingFileSaysSoAndKeepsTheLevelsOwnLights) {
  auto own = std::make_unique<CLightRecord>();
  own->type = CLightRecord::kPoint;
  renderer.Deferred().AppendLight(std::move(own));
  Load("missing.lighting");
  EXPECT_EQ(plat::RecordedMessageBoxes(),
            (std::vector<plat::MessageBoxRecord>{
                {"ERROR", "ERROR: Attempted to load invalid lighting file", plat::kMessageBoxOk}}));
  // The light is counted instead of described, since it was given no effect for Lights to look up.
  EXPECT_EQ(renderer.Deferred().Lights().size(), 1u);
}

TEST_F(LoadLightingFileTest, AFileCutShortKeepsItsWholeLightsWithoutABox) {
  // Nine bytes are the exponent, the shadow flag and the last word. The lamp's colour and position
  // are still whole, but the light is dropped all the same.
  WriteFile("cut.lighting", CutShort({Sky(), Lamp()}, 9));
  Load("cut.lighting");
  EXPECT_EQ(Lights(), (std::vector<std::string>{kSky + " deferredAmbientLight.fx"}));
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
}

// A file its tool cut short, or whose count was written wrong, lights the level with the
// lights it holds whole, and the loader says the file is damaged instead of letting a
// half-lit level pass for a whole one. A whole file says nothing.
struct CutLoadCase {
  std::string name;
  std::function<Bytes()> bytes;
  std::vector<std::string> lights;
  std::string note; // after "quillmere: ../resources/levels/<name>.lighting: "; empty for none
};
void PrintTo(const CutLoadCase& c, std::ostream* os) {
  *os << c.name;
}

// Ends in the middle of the sentence; the cases add the number of whole lights and the rest of the
// wording.
const std::string kDamaged = "damaged: it ends before the entries its count promises; the ";

std::vector<CutLoadCase> CutLoadCases() {
  return {
      {"Whole",
       [] {
         return WriteLighting({Sky(), Lamp()});
       },
       {kSky, kLamp},
       ""},
      {"CountOfMoreEntriesThanTheFileHolds",
       [] {
         // The count says 3 and the bytes end after 2 entries, so both lights are whole and the
         // file still counts as damaged.
         return WriteLighting({Sky(), Lamp()}, 3);
       },
       {kSky, kLamp},
       kDamaged + "2 whole light(s) before the cut are used"},
      {"CutInsideThePointLight",
       [] {
         return CutShort({Sky(), Lamp()}, 9);
       },
       {kSky},
       kDamaged + "1 whole light(s) before the cut are used"},
      {"CutInsideTheFirstEntry",
       [] {
         // The sky takes 24 of the 30 bytes, and the other 6 come off the lamp before it. Neither
         // light is whole.
         return CutShort({Lamp(), Sky()}, 30);
       },
       {},
       kDamaged + "0 whole light(s) before the cut are used"},
      {"EmptyFile", [] { return Bytes{}; }, {}, kDamaged + "0 whole light(s) before the cut are used"},
  };
}

class LoadCutLightingFileTest : public LoadLightingFileTest,
                                public ::testing::WithParamInterface<CutLoadCase> {
protected:
  // The noted files are kept outside the fixture, so notes from earlier tests would otherwise turn
  // up in the comparison. This override hides any SetUp that a base class gains later, unless it
  // is called from here.
  void SetUp() override { ClearNotedUnusableFiles(); }
  void TearDown() override { ClearNotedUnusableFiles(); }
};

TEST_P(LoadCutLightingFileTest, KeepsTheWholeLightsAndSaysTheFileIsDamaged) {
  const CutLoadCase& c = GetParam();
  const std::string name = c.name + ".lighting";
  WriteFile(name, c.bytes());
  Load(name);
  std::vector<std::string> lights;
  for (const auto& light : renderer.Deferred().Lights()) {
    lights.push_back(DescribeLight(*light));
  }
  EXPECT_EQ(lights, c.lights);
  EXPECT_TRUE(plat::RecordedMessageBoxes().empty());
  // A case without a note expects an empty list, not a list with an empty line.
  const std::vector<std::string> expected =
      c.note.empty() ? std::vector<std::string>{}
                     : std::vector<std::string>{"quillmere: ../resources/levels/" + name + ": " + c.note};
  EXPECT_EQ(NotedUnusableFiles(), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadCutLightingFileTest, ::testing::ValuesIn(CutLoadCases()),
                         [](const ::testing::TestParamInfo<CutLoadCase>& info) { return info.param.name; });

// A light whose numbers are not all finite, as a player's edited or a damaged file holds
// them, is left out: the lights beside it still light the level, and the file is named.
struct NotANumberCase {
  std::string name;
  // Spoils a single field of an otherwise good entry, so a check that forgets that field fails
  // under its own name.
  std::function<void(LightingEntry&)> spoil;
  // Chooses the entry to spoil: the lamp if true, otherwise the sky, which has no position.
  bool point;
};
void PrintTo(const NotANumberCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

const NotANumberCase kNotANumberCases[] = {
    {"AmbientRedNaN", [](LightingEntry& e) { e.color[0] = kNaN; }, false},
    {"AmbientBlueNaN", [](LightingEntry& e) { e.color[2] = kNaN; }, false},
    {"AmbientIntensityInfinite", [](LightingEntry& e) { e.intensity = kInfinity; }, false},
    {"PointIntensityNaN", [](LightingEntry& e) { e.intensity = kNaN; }, true},
    {"PointGreenMinusInfinity", [](LightingEntry& e) { e.color[1] = -kInfinity; }, true},
    {"PointXNaN", [](LightingEntry& e) { e.position[0] = kNaN; }, true},
    {"PointYInfinite", [](LightingEntry& e) { e.position[1] = kInfinity; }, true},
    {"PointZNaN", [](LightingEntry& e) { e.position[2] = kNaN; }, true},
};

class LoadNotANumberLightTest : public LoadLightingFileTest,
                                public ::testing::WithParamInterface<NotANumberCase> {
protected:
  void SetUp() override { ClearNotedUnusableFiles(); }
  void TearDown() override { ClearNotedUnusableFiles(); }
};

TEST_P(LoadNotANumberLightTest, LeavesTheLightOutKeepsTheOthersAndNamesTheFile) {
  const NotANumberCase& c = GetParam();
  LightingEntry spoilt = c.point ? Lamp() : Sky();
  c.spoil(spoilt);
  const std::string name = c.name + ".lighting";
  // The spoilt light stands between two good ones. Its bytes have the usual length, so the entry
  // after it is still read from the right place.
  WriteFile(name, WriteLighting({Sky(), spoilt, Lamp()}));
  Load(name);
  std::vector<std::string> lights;
  for (const auto& light : renderer.Deferred().Lights()) {
    lights.push_back(DescribeLight(*light));
  }
  EXPECT_EQ(lights, (std::vector<std::string>{kSky, kLamp}));
  // A NaN added into a sum stays there, so one spoilt ambient light that slipped through would
  // ruin the total.
  EXPECT_TRUE(std::isfinite(renderer.Deferred().SceneAmbience()));
  EXPECT_EQ(NotedUnusableFiles(),
            (std::vector<std::string>{"quillmere: ../resources/levels/" + name +
                                      ": damaged: 1 light(s) whose colour, intensity or position is not a "
                                      "finite number are left out"}));
}

INSTANTIATE_TEST_SUITE_P(Files, LoadNotANumberLightTest, ::testing::ValuesIn(kNotANumberCases),
                         [](const ::testing::TestParamInfo<NotANumberCase>& info) {
                           // The name becomes part of the test's name and, in the test body, the
                           // name of the file it writes.
                           return info.param.name;
                         });

// Two entries under a count of 3, one of them spoilt. The expected line speaks of 1 whole light,
// so a light that is left out is not counted among those used. Both remarks share one list entry,
// joined by a semicolon.
TEST_F(LoadLightingFileTest, ACutFileWithALightLeftOutSaysBothInOneLine) {
  // This test runs on the plain loader fixture, which does not clear the noted files, so it does
  // so itself here and at the end.
  ClearNotedUnusableFiles();
  LightingEntry spoilt = Lamp();
  spoilt.intensity = kNaN;
  WriteFile("both.lighting", WriteLighting({spoilt, Sky()}, 3));
  Load("both.lighting");
  EXPECT_EQ(NotedUnusableFiles(),
            (std::vector<std::string>{"quillmere: ../resources/levels/both.lighting: " + kDamaged +
                                      "1 whole light(s) before the cut are used; 1 light(s) whose colour, "
                                      "intensity or position is not a finite number are left out"}));
  ClearNotedUnusableFiles();
}

} // namespace
} // namespace quill::test
