/*
 * Follows effects from their text to a recorded draw, all on the headless device. ParseEffect and
 * the loader are checked for what they read and for the exact messages of what they refuse. After
 * that, setters stage values, BeginPass or CommitChanges commits them, and the tests read them
 * back from a draw's snapshot or from HeadlessEffect's committed state. Drawing needs the order
 * BeginScene, Begin, BeginPass, draw, EndPass, End, EndScene. The last large test mixes these
 * steps at random and compares the effect with a small model of the commit rules.
 */
#include "support/platform/GfxTestSupport.h"

#include "platform/gfx/EffectLoader.h"
#include "platform/gfx/GfxTexture.h"
#include "platform/gfx/headless/HeadlessEffect.h"
#include "support/TempDir.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gfx {
namespace {

using test::Bytes;

// The counts and positions follow the text of kPassEffect, so a parameter, pass or line added
// there has to be matched here.
TEST(EffectParserTest, ReadsTheHeaderAndKeepsTheStagesForLaterBackends) {
  EffectDesc desc;
  std::string errors;
  ASSERT_EQ(ParseEffect(Bytes(test::kPassEffect), "passes.fx", &desc, &errors), GfxResult::Ok) << errors;
  EXPECT_EQ(desc.path, "passes.fx");
  // ASSERT for the counts, as the lines after them index into the vectors.
  ASSERT_EQ(desc.params.size(), 10u);
  EXPECT_EQ(desc.params[2].name, "worldMatrixArray");
  EXPECT_EQ(desc.params[2].type, EffectParamType::Float4x3);
  EXPECT_EQ(desc.params[2].arraySize, 60u);
  EXPECT_EQ(desc.params[8].type, EffectParamType::Texture);
  ASSERT_EQ(desc.techniques.size(), 2u);
  EXPECT_EQ(desc.techniques[1].name, "SmoothSkinnedAnimation");
  ASSERT_EQ(desc.techniques[1].passes.size(), 2u);
  EXPECT_EQ(desc.techniques[1].passes[1].name, "Outline");
  EXPECT_EQ(desc.techniques[1].passes[1].vertexStage, "SkinVS");
  ASSERT_EQ(desc.stages.size(), 3u);
  // The source is what lies between the stage and endstage lines, its last line end included.
  EXPECT_EQ(desc.stages[0].source, "void main() {}\n");
  EXPECT_EQ(desc.stages[0].firstLine, 18u);

  // Comments, blank lines, tabs and line ends with carriage returns.
  const std::string_view loose =
      "# sprite\r\n\r\nquillfx\t1\r\n  param float\tgamma  \r\ntechnique Basic\r\n"
      "pass P0 vertex=A fragment=A\r\n\r\nstage A\r\n#version 330\r\n  endstage  \r\n";
  // Parsed into the same desc as before: what the first parse left there must be replaced, or
  // params[0] would not be "gamma".
  ASSERT_EQ(ParseEffect(Bytes(loose), "loose.fx", &desc, &errors), GfxResult::Ok) << errors;
  EXPECT_EQ(desc.params[0].name, "gamma");
  // Inside a stage a line beginning with # is source, not a comment, and the carriage return is
  // dropped while the newline stays.
  EXPECT_EQ(desc.stages[0].source, "#version 330\n");

  // An editor that saves UTF-8 may begin the file with a byte-order mark.
  const std::string marked = "\xEF\xBB\xBF" + std::string(test::kPassEffect);
  ASSERT_EQ(ParseEffect(Bytes(marked), "marked.fx", &desc, &errors), GfxResult::Ok) << errors;
  EXPECT_EQ(desc.params.size(), 10u);
  // The mark belongs to the first line and adds none, so the stage still starts at 18.
  EXPECT_EQ(desc.stages[0].firstLine, 18u);
}

// Each text breaks one rule, and the message is compared whole, so wording and line number are
// both fixed by this table.
TEST(EffectParserTest, MalformedFilesSayWhereAndWhat) {
  struct Case {
    std::string name;
    std::string text;
    std::string error; // the whole first line of the message
  };
  // Two lines long, which the line numbers of the cases using it count on.
  const std::string tail = "stage S\nendstage\n";
  std::string seventeenTextures = "quillfx 1\n";
  for (int i = 0; i < 17; ++i) {
    seventeenTextures += "param float f" + std::to_string(i) + "\nparam texture t" + std::to_string(i) + "\n";
  }
  seventeenTextures += "technique T\npass P vertex=S fragment=S\n" + tail;
  const std::vector<Case> cases = {
      {"empty", "", "bad.fx(0): the file must begin with \"quillfx 1\""},
      {"no version", "param float a\n", "bad.fx(1): the file must begin with \"quillfx 1\""},
      {"other version", "quillfx 2\n", "bad.fx(1): unsupported effect file version 2"},
      {"unknown keyword", "quillfx 1\nsampler s\n", "bad.fx(2): unknown keyword \"sampler\""},
      {"unknown type", "quillfx 1\nparam double a\n", "bad.fx(2): unknown parameter type \"double\""},
      {"bad name", "quillfx 1\nparam float 9a\n", "bad.fx(2): \"9a\" is not a valid name"},
      {"array of zero", "quillfx 1\nparam float4 a[0]\n",
       "bad.fx(2): an array count must be a number from 1 to 1024"},
      {"array too large", "quillfx 1\nparam float4 a[99999999999]\n",
       "bad.fx(2): an array count must be a number from 1 to 1024"},
      {"array without bracket", "quillfx 1\nparam float4 a[4\n",
       "bad.fx(2): expected an array count in brackets"},
      {"texture array", "quillfx 1\nparam texture t[2]\n", "bad.fx(2): textures cannot form arrays"},
      {"parameter twice", "quillfx 1\nparam float a\nparam float4 a\n",
       "bad.fx(3): parameter \"a\" is declared twice"},
      {"pass first", "quillfx 1\npass P vertex=S fragment=S\n", "bad.fx(2): a pass must follow a technique"},
      {"pass without stages", "quillfx 1\ntechnique T\npass P\n",
       "bad.fx(3): expected \"pass <name> vertex=<stage> fragment=<stage>\""},
      {"empty technique", "quillfx 1\ntechnique T\ntechnique U\n", "bad.fx(3): technique \"T\" has no pass"},
      {"no technique", "quillfx 1\nparam float a\n", "bad.fx(2): the effect declares no technique"},
      {"missing stage", "quillfx 1\ntechnique T\npass P vertex=S fragment=F\n" + tail,
       "bad.fx(5): pass \"P\" of technique \"T\" names the missing stage \"F\""},
      {"open stage", "quillfx 1\ntechnique T\npass P vertex=S fragment=S\nstage S\nvoid main() {}\n",
       "bad.fx(4): stage \"S\" has no \"endstage\""},
      {"header after stages",
       "quillfx 1\ntechnique T\npass P vertex=S fragment=S\n" + tail + "param float a\n",
       "bad.fx(6): only stages may follow the first stage"},
      {"stage twice", "quillfx 1\ntechnique T\npass P vertex=S fragment=S\n" + tail + tail,
       "bad.fx(6): stage \"S\" is declared twice"},
      {"NUL byte", std::string("quillfx 1\n\0", 11),
       "bad.fx(0): the file holds a NUL byte; effect files are text"},
      {"initial value without equals", "quillfx 1\nparam float a 1\n",
       "bad.fx(2): expected \"param <type> <name>\" or \"param <type> <name>[<count>]\", then \"= <values>\" "
       "or "
       "nothing"},
      {"equals without values", "quillfx 1\nparam float a =\n",
       "bad.fx(2): expected \"param <type> <name>\" or \"param <type> <name>[<count>]\", then \"= <values>\" "
       "or "
       "nothing"},
      {"too few initial values", "quillfx 1\nparam float4 a = 1 2 3\n",
       "bad.fx(2): parameter \"a\" needs 4 initial values"},
      {"initial values of one element of an array", "quillfx 1\nparam float2 a[2] = 1 2\n",
       "bad.fx(2): parameter \"a\" needs 4 initial values"},
      {"initial value not a number", "quillfx 1\nparam float a = one\n",
       "bad.fx(2): \"one\" is not a number"},
      {"initial value not finite", "quillfx 1\nparam float a = inf\n", "bad.fx(2): \"inf\" is not a number"},
      {"initial value with a tail", "quillfx 1\nparam float a = 1.5f\n",
       "bad.fx(2): \"1.5f\" is not a number"},
      {"texture with a value", "quillfx 1\nparam texture t = 1\n",
       "bad.fx(2): a texture has no initial value"},
      // Each texture takes the next unit, and a device holds 16.
      {"more textures than units", seventeenTextures,
       "bad.fx(35): too many texture parameters: at most 16, one for each texture unit"},
  };
  for (const Case& c : cases) {
    EffectDesc desc;
    // A leftover entry, so that the check below shows a failed parse empties the desc and does not
    // just leave it alone.
    desc.params.push_back({});
    std::string errors;
    EXPECT_EQ(ParseEffect(Bytes(c.text), "bad.fx", &desc, &errors), GfxResult::InvalidData) << c.name;
    EXPECT_EQ(errors, c.error) << c.name;
    // No half-read effect may come out of a failure, even where the fault lies behind valid
    // parameters.
    EXPECT_TRUE(desc.params.empty() && desc.techniques.empty()) << c.name;
  }
}

// D3DX effects give a parameter its value in the file; a pass that never sets it reads
// that value, and a draw records it as the value in force.
TEST(EffectParserTest, AParameterMayHoldAnInitialValueUntilItIsSet) {
  // Covers one value, a vector with a sign and an exponent, an array filled element after element,
  // and a parameter without a value.
  const std::string_view text = "quillfx 1\nparam float saturation = 1\nparam float4 tint = 0.5 -2 3e-1 0\n"
                                "param float2 pair[2] = 1 2 3 4\nparam float plain\ntechnique Basic\n"
                                "pass P0 vertex=S fragment=S\nstage S\nendstage\n";
  EffectDesc desc;
  std::string errors;
  ASSERT_EQ(ParseEffect(Bytes(text), "initial.fx", &desc, &errors), GfxResult::Ok) << errors;
  ASSERT_EQ(desc.params.size(), 4u);
  EXPECT_EQ(desc.params[0].initial, std::vector<float>{1.0f});
  // 3e-1 reads as 0.3: exponents are allowed, while the table above refuses a trailing f as in
  // 1.5f.
  EXPECT_EQ(desc.params[1].initial, (std::vector<float>{0.5f, -2.0f, 0.3f, 0.0f}));
  EXPECT_EQ(desc.params[2].initial, (std::vector<float>{1, 2, 3, 4}));
  // An empty vector means that the file gave no value, which is not the same as a value of 0.
  EXPECT_TRUE(desc.params[3].initial.empty());

  const GfxRef<HeadlessDevice> device = test::MakeDevice();
  GfxRef<GfxEffect> effect = test::EffectFromText(device.Get(), text, "initial.fx");
  ASSERT_TRUE(effect);
  const test::Quad quad(device.Get());
  // Nothing is set in here: BeginPass commits what stands, and the recorded draw shows it. The map
  // is returned by value, so the first result stays good when the second draw is recorded.
  const auto draw = [&] {
    device->BeginScene();
    effect->Begin(nullptr);
    effect->BeginPass(0);
    quad.Draw(device.Get());
    effect->EndPass();
    effect->End();
    device->EndScene();
    return device->Draws().back().effect.values;
  };
  const auto first = draw();
  // Recorded though no setter was called: the file's value counts as a value in force.
  EXPECT_EQ(first.at("saturation"), std::vector<float>{1.0f});
  EXPECT_EQ(first.at("tint"), (std::vector<float>{0.5f, -2.0f, 0.3f, 0.0f}));
  EXPECT_EQ(first.count("plain"), 0u) << "no value of its own: never set";
  ASSERT_EQ(effect->SetFloat("saturation", 0.25f), GfxResult::Ok);
  // The set value replaces the file's one from the next pass on.
  EXPECT_EQ(draw().at("saturation"), std::vector<float>{0.25f});
}

// One effect reference and one error string go through success and failure in turn, so each call
// must also clear what the one before left in them.
TEST(EffectLoaderTest, LoadsFromFilesAndExplainsFailures) {
  quill::test::TempDir dir;
  auto device = test::MakeDevice();
  const std::string good = dir.Write("Shaders/Sprite.fx", std::string(test::kPassEffect)).string();
  const std::string bad = dir.Write("Shaders/Broken.fx", "quillfx 1\n\nparam matrix gWVP\n").string();

  GfxRef<GfxEffect> effect;
  // Text from an earlier failure, which a successful load has to clear.
  std::string errors = "stale";
  // The game spells its paths without regard to case.
  EXPECT_EQ(CreateEffectFromFile(device.Get(), dir.Str() + "/shaders/sprite.FX", effect.Out(), &errors),
            GfxResult::Ok);
  EXPECT_TRUE(effect);
  EXPECT_TRUE(errors.empty());

  // The reference still holds the effect loaded above; after the failure it must be empty, not
  // keep the old one.
  EXPECT_EQ(CreateEffectFromFile(device.Get(), bad, effect.Out(), &errors), GfxResult::InvalidData);
  EXPECT_FALSE(effect);
  // The message begins with the path as it was passed in, then the line in brackets.
  EXPECT_EQ(errors, bad + "(3): unknown parameter type \"matrix\"");

  EXPECT_EQ(CreateEffectFromFile(device.Get(), dir.Str() + "/missing.fx", effect.Out(), &errors),
            GfxResult::FileNotFound);
  // A missing file is told by the result alone; the error string is for faults inside a file.
  EXPECT_TRUE(errors.empty());

  // Makes the device refuse an effect that parses well, so the device's own result must come
  // through the loader unchanged.
  device->FailNext(GfxCall::CreateEffect, GfxResult::OutOfVideoMemory);
  // A caller may pass no error string.
  EXPECT_EQ(CreateEffectFromFile(device.Get(), good, effect.Out(), nullptr), GfxResult::OutOfVideoMemory);
  EXPECT_FALSE(effect);
}

// gtest builds the fixture anew for each test. The device is declared first because the effect and
// the quad are made from it, and members are destroyed in reverse order, so it is released last.
class EffectParamsTest : public ::testing::Test {
protected:
  GfxRef<HeadlessDevice> device = test::MakeDevice();
  GfxRef<GfxEffect> effect = test::EffectFromText(device.Get(), test::kPassEffect, "params.fx");
  test::Quad quad{device.Get()};

  // Draws once in pass 0 of the current technique and returns what was committed.
  EffectSnapshot DrawOnce() {
    // Values set before the call are committed by BeginPass, so a test may call setters outside a
    // pass and then look here for what arrived.
    device->BeginScene();
    effect->Begin(nullptr);
    effect->BeginPass(0);
    EXPECT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
    effect->EndPass();
    effect->End();
    device->EndScene();
    // A copy, so it stays valid when further draws are recorded.
    return device->Draws().back().effect;
  }
};

// Runs setters that fit and setters that do not against one effect, then draws once to see what
// was kept.
TEST_F(EffectParamsTest, EachSetterFitsItsTypes) {
  Matrix m;
  MatrixTranslation(&m, 1, 2, 3);
  const Vec4 v{1, 2, 3, 4};
  const Vec4 corners[4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
  // The whole palette: 60 matrices of 4 rows with 3 floats, 60 * 12 = 720.
  const std::vector<float> palette(720, 0.5f);
  const float three[3] = {2, 35, -5};
  struct Case {
    std::string name;
    // The calls are stored and run in the loop below; they capture the locals by reference and so
    // must not outlive this test.
    std::function<GfxResult()> set;
    GfxResult expected;
  };
  // InvalidCall is for a parameter that exists but does not fit, NotFound for a name that is not
  // there. Sizes may not exceed the parameter: a float3 takes 12 bytes and refuses 16, the palette
  // takes 720 floats and refuses 721. Six bytes are refused as they end inside a float. SetVector
  // on a float2 is accepted and uses the first two of its four.
  const std::vector<Case> cases = {
      {"matrix", [&] { return effect->SetMatrix("gWVP", m); }, GfxResult::Ok},
      {"matrix into a float", [&] { return effect->SetMatrix("gamma", m); }, GfxResult::InvalidCall},
      {"float", [&] { return effect->SetFloat("gamma", 0.5f); }, GfxResult::Ok},
      {"float into a vector", [&] { return effect->SetFloat("gAmbientLight", 0.5f); },
       GfxResult::InvalidCall},
      {"16 bytes into a float4", [&] { return effect->SetValue("gAmbientLight", &v, 16); }, GfxResult::Ok},
      {"12 bytes into a float3", [&] { return effect->SetValue("gLightPosition", three, 12); },
       GfxResult::Ok},
      {"16 bytes into a float3", [&] { return effect->SetValue("gLightPosition", &v, 16); },
       GfxResult::InvalidCall},
      {"a partial float", [&] { return effect->SetValue("gLightPosition", three, 6); },
       GfxResult::InvalidCall},
      {"vector into a float2",
       [&] {
         return effect->SetVector("shadowMapSize", {256, 256, 9, 9});
       },
       GfxResult::Ok},
      {"vector array", [&] { return effect->SetVectorArray("frustumCorners", corners, 4); }, GfxResult::Ok},
      {"vector array too long", [&] { return effect->SetVectorArray("gAmbientLight", corners, 2); },
       GfxResult::InvalidCall},
      {"palette as floats", [&] { return effect->SetFloatArray("worldMatrixArray", palette.data(), 720); },
       GfxResult::Ok},
      {"palette one float too long",
       [&] {
         std::vector<float> more(721, 0);
         return effect->SetFloatArray("worldMatrixArray", more.data(), 721);
       },
       GfxResult::InvalidCall},
      {"texture into a matrix", [&] { return effect->SetTexture("gWVP", nullptr); }, GfxResult::InvalidCall},
      {"a name the effect lacks", [&] { return effect->SetFloat("brightness", 1); }, GfxResult::NotFound},
      {"a matrix name it lacks", [&] { return effect->SetMatrix("gView", m); }, GfxResult::NotFound},
  };
  // Order matters: some refused calls follow an accepted one on the same parameter, so the draw
  // below also shows that a refusal left the value alone.
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(), c.expected) << c.name;
  }
  const EffectSnapshot s = DrawOnce();
  // The sixteen floats arrive row after row, as they lie in the Matrix.
  EXPECT_EQ(s.values.at("gWVP"), std::vector<float>(&m.m[0][0], &m.m[0][0] + 16));
  EXPECT_EQ(s.values.at("gamma"), std::vector<float>{0.5f});
  EXPECT_EQ(s.values.at("gAmbientLight"), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(s.values.at("gLightPosition"), (std::vector<float>{2, 35, -5}));
  EXPECT_EQ(s.values.at("shadowMapSize"), (std::vector<float>{256, 256}));
  // Float 12 is the first of the fourth corner, 3 * 4, so the whole array arrived and not just its
  // first vector.
  EXPECT_EQ(s.values.at("frustumCorners")[12], 4.0f);
  EXPECT_EQ(s.values.at("worldMatrixArray"), palette);
  // A parameter never given a value is left out of the snapshot rather than recorded as zeros.
  EXPECT_EQ(s.values.count("gWorld"), 0u) << "never set";
  EXPECT_EQ(s.values.count("brightness"), 0u);
}

// Parameters are found by their whole name, whatever its length, among names that
// share their first and last bytes and their length and differ only inside, or that are
// one another's beginnings: each set reaches its own parameter and no other.
TEST(EffectLookupTest, EachNameReachesItsOwnParameter) {
  // Chosen against shortcuts in the lookup: comparing only the length, only the two ends, or only
  // the first bytes would confuse some pair of these.
  const std::vector<std::string> names = {
      "a",
      "ab",
      "abcdefg",
      "abcdefgh",
      "abcdefghi",
      "abcdefgh12345678",
      "abcdefgh_2345678",
      "abcdefgh1_345678",
      "abcdefgh12345678x",
      "gLightWorldView_middle_A_end_of_it",
      "gLightWorldView_middle_B_end_of_it",
      "gLightWorldView_middleAB_end_of_it",
  };
  std::string text = "quillfx 1\n";
  for (const std::string& name : names) {
    text += "param float " + name + "\n";
  }
  text += "technique Basic\npass P0 vertex=VS fragment=FS\nstage VS\nvoid main() {}\nendstage\n"
          "stage FS\nvoid main() {}\nendstage\n";
  GfxRef<HeadlessDevice> device = test::MakeDevice();
  GfxRef<GfxEffect> effect = test::EffectFromText(device.Get(), text, "lookup.fx");
  ASSERT_TRUE(effect);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Set through a copy of the name, so that nothing can go by where the text lies.
    const std::string copy = names[i];
    // Values start at 1, so a parameter that was never reached cannot pass for one set to 0.
    EXPECT_EQ(effect->SetFloat(copy, static_cast<float>(i + 1)), GfxResult::Ok) << names[i];
  }
  // Near misses: the empty name, a length between two real ones, a beginning cut one character
  // short, and names that differ in one character.
  for (const std::string_view missing :
       {"", "abc", "abcdefgh1234567", "abcdefgh_2345679", "gLightWorldView_middle_C_end_of_it", "b"}) {
    // Tries to set 0, which none of the parameters holds; if a lookup took the wrong one, the
    // comparison after the draw would find it.
    EXPECT_EQ(effect->SetFloat(missing, 0.0f), GfxResult::NotFound) << missing;
  }
  test::Quad quad{device.Get()};
  device->BeginScene();
  effect->Begin(nullptr);
  effect->BeginPass(0);
  ASSERT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
  effect->EndPass();
  effect->End();
  device->EndScene();
  // A reference into the recorded draws, good here because nothing is drawn after it.
  const EffectSnapshot& s = device->Draws().back().effect;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Checked only after every name was set, so a set that went to the wrong parameter shows as an
    // overwritten value.
    EXPECT_EQ(s.values.at(names[i]), std::vector<float>{static_cast<float>(i + 1)}) << names[i];
  }
}

// A handle found once by name sets what the name sets, with the same checks; the empty
// handle of a name the effect lacks, and one past its parameters, set nothing.
TEST_F(EffectParamsTest, AHandleSetsWhatItsNameSets) {
  Matrix m;
  MatrixTranslation(&m, 1, 2, 3);
  const float three[3] = {2, 35, -5};
  const Vec4 v{1, 2, 3, 4};
  // Handles are looked up once and used for several calls, also after other parameters have been
  // set.
  const EffectParam wvp = effect->ParameterByName("gWVP");
  const EffectParam gamma = effect->ParameterByName("gamma");
  const EffectParam light = effect->ParameterByName("gLightPosition");
  const EffectParam missing = effect->ParameterByName("brightness");
  ASSERT_TRUE(wvp);
  ASSERT_TRUE(gamma);
  // A failed lookup gives a handle that tests false; passing it on is allowed and answers
  // NotFound.
  EXPECT_FALSE(missing);
  struct Case {
    std::string name;
    std::function<GfxResult()> set;
    GfxResult expected;
  };
  // The same rules as by name: a wrong type or size is InvalidCall. Index 1000 is past the
  // effect's ten parameters and must answer NotFound, not touch memory behind them.
  const std::vector<Case> cases = {
      {"matrix", [&] { return effect->SetMatrix(wvp, m); }, GfxResult::Ok},
      {"matrix into a float", [&] { return effect->SetMatrix(gamma, m); }, GfxResult::InvalidCall},
      {"float", [&] { return effect->SetFloat(gamma, 0.5f); }, GfxResult::Ok},
      {"float into a matrix", [&] { return effect->SetFloat(wvp, 0.5f); }, GfxResult::InvalidCall},
      {"12 bytes into a float3", [&] { return effect->SetValue(light, three, 12); }, GfxResult::Ok},
      {"16 bytes into a float3", [&] { return effect->SetValue(light, &v, 16); }, GfxResult::InvalidCall},
      {"texture into a matrix", [&] { return effect->SetTexture(wvp, nullptr); }, GfxResult::InvalidCall},
      {"a name the effect lacks", [&] { return effect->SetFloat(missing, 1); }, GfxResult::NotFound},
      {"past the parameters", [&] { return effect->SetFloat(EffectParam{1000}, 1); }, GfxResult::NotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(), c.expected) << c.name;
  }
  const EffectSnapshot s = DrawOnce();
  EXPECT_EQ(s.values.at("gWVP"), std::vector<float>(&m.m[0][0], &m.m[0][0] + 16));
  EXPECT_EQ(s.values.at("gamma"), std::vector<float>{0.5f});
  EXPECT_EQ(s.values.at("gLightPosition"), (std::vector<float>{2, 35, -5}));
  // Exactly the three accepted parameters: none of the refused calls left a value anywhere.
  EXPECT_EQ(s.values.size(), 3u) << "nothing else was set";
}

TEST_F(EffectParamsTest, AMatrixIntoFourByThreeKeepsThreeColumnsOfEachRow) {
  Matrix m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The number names its place, row in the tens and column in the units, so 3, 13, 23 and 33
      // are the column that must disappear.
      m.m[i][j] = static_cast<float>(10 * i + j);
    }
  }
  ASSERT_EQ(effect->SetMatrix("worldMatrixArray", m), GfxResult::Ok);
  // Thirteen floats are compared: twelve of the first matrix and one more. That last 0 shows that
  // one matrix set into an array leaves the second element untouched.
  const std::vector<float> v = DrawOnce().values.at("worldMatrixArray");
  EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 13),
            (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32, 0}));
}

// The headless effect packs matrix rows straight into its values; whatever it is given,
// it must answer and commit what packing them first and setting the bytes would (the
// interface's own way), changes counted alike. The fourth column of every row is junk
// that must never arrive.
TEST_F(EffectParamsTest, MatrixRowsCommitWhatTheirRowsPackedAndSetAsBytesWould) {
  struct Case {
    std::string name;
    std::string param;
    std::uint32_t count;
    // Passes no data at all, whatever the count says.
    bool null;
  };
  // Accepted and refused calls alike, since the two ways must also agree on their results: 61
  // matrices are one more than the palette holds, and the last rows bring a texture, an unknown
  // name, a count of zero and a null pointer.
  const std::vector<Case> cases = {
      {"a whole palette", "worldMatrixArray", 60, false},
      {"part of a palette", "worldMatrixArray", 7, false},
      {"one matrix into a float4x4", "gWVP", 1, false},
      {"more matrices than the palette holds", "worldMatrixArray", 61, false},
      {"two matrices into a float4x4", "gWVP", 2, false},
      {"into a texture", "rur1", 1, false},
      {"an undeclared name", "noSuchParam", 1, false},
      {"no matrices", "worldMatrixArray", 0, false},
      {"a null pointer", "worldMatrixArray", 60, true},
  };
  const auto bones = [](float base) {
    // One matrix more than the palette holds, so that the case with 61 reads memory that exists.
    std::vector<Matrix> out(61);
    for (std::size_t b = 0; b < out.size(); ++b) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          // Consecutive numbers except for the fourth column: matrix 2, row 1, column 0 holds base
          // + 36. A row or matrix taken from the wrong place therefore shows.
          out[b].m[r][c] =
              c == 3 ? -99.0f : base + static_cast<float>(b * 16 + static_cast<std::size_t>(r * 4 + c));
        }
      }
    }
    return out;
  };
  // What one effect answers and commits, step by step, set one way or the other.
  struct Step {
    GfxResult result;
    std::vector<std::vector<float>> values;
    std::vector<std::uint64_t> changes;
  };
  // The rows packed first and set as bytes: what SetMatrixRows must match.
  const auto packThenSet = [](GfxEffect& effect, EffectParam param, const void* matrices,
                              std::uint32_t count) {
    // Without data there is nothing to pack, so the null pointer goes on with a size of 0.
    if (matrices == nullptr) {
      return effect.SetValue(param, nullptr, 0);
    }
    std::vector<float> rows(std::size_t{count} * 12);
    for (std::size_t row = 0; row < std::size_t{count} * 4; ++row) {
      // Source rows are 4 floats apart, packed rows 3: row 5 is read at byte 80 and written at
      // float 15.
      std::memcpy(rows.data() + row * 3, static_cast<const char*>(matrices) + row * 4 * sizeof(float),
                  3 * sizeof(float));
    }
    return effect.SetValue(param, rows.data(), rows.size() * sizeof(float));
  };
  // Works on a new effect each time, so values and commit counts of both runs start from the same
  // point and can be compared step by step.
  const auto run = [&](const Case& c, bool direct) {
    GfxRef<GfxEffect> effect = test::EffectFromText(device.Get(), test::kPassEffect, "rows.fx");
    // The fixture's device is headless, so its effects are too; the cast opens up the committed
    // state that GfxEffect does not show.
    auto& headless = static_cast<HeadlessEffect&>(*effect.Get());
    std::vector<Step> steps;
    // Begin and BeginPass come first because CommitChanges is refused outside a pass.
    EXPECT_EQ(effect->Begin(nullptr), GfxResult::Ok);
    EXPECT_EQ(effect->BeginPass(0), GfxResult::Ok);
    // The same values again, then the last row of the last matrix alone changed (its
    // last column too, which must not count), then others throughout.
    struct Values {
      float base;
      float last;
    };
    for (const Values v : {Values{1, 0}, Values{1, 0}, Values{1, 0.5f}, Values{1000, 0}, Values{-0.0f, 0}}) {
      std::vector<Matrix> values = bones(v.base);
      // With a count of 0 there is no last matrix, and count - 1 would wrap around.
      if (c.count != 0 && v.last != 0) {
        values[c.count - 1].m[3][2] += v.last;
        // Changes the fourth column along with the third, so a comparison that looked at whole
        // rows of four would still be caught by the values recorded.
        values[c.count - 1].m[3][3] += v.last;
      }
      const void* const data = c.null ? nullptr : values.data();
      const EffectParam param = effect->ParameterByName(c.param);
      Step step;
      step.result = direct ? effect->SetMatrixRows(param, data, c.count)
                           : packThenSet(*effect.Get(), param, data, c.count);
      // Committed after refused calls too: those must leave the committed state alike in both
      // runs.
      EXPECT_EQ(effect->CommitChanges(), GfxResult::Ok);
      // Records every parameter, not just the one set, so that a write landing in a neighbour is
      // noticed.
      for (std::size_t i = 0; i < headless.ParamCount(); ++i) {
        const auto committed = headless.CommittedValues(i);
        // Copied, because the next step changes what the accessor shows.
        step.values.emplace_back(committed.begin(), committed.end());
        step.changes.push_back(headless.CommittedChange(i));
      }
      steps.push_back(step);
    }
    // Closed before the function returns, since the second run opens a pass on the same device,
    // where one pass may be open at a time.
    EXPECT_EQ(effect->EndPass(), GfxResult::Ok);
    EXPECT_EQ(effect->End(), GfxResult::Ok);
    return steps;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Step> direct = run(c, true);
    const std::vector<Step> packed = run(c, false);
    ASSERT_EQ(direct.size(), packed.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
      // The step number is the index into the five value sets above; the trace adds the name of
      // the case.
      EXPECT_EQ(direct[i].result, packed[i].result) << "step " << i;
      EXPECT_EQ(direct[i].values, packed[i].values) << "step " << i;
      EXPECT_EQ(direct[i].changes, packed[i].changes) << "step " << i;
    }
  }
}

TEST_F(EffectParamsTest, DrawsSeeValuesSetInsideAPassOnlyAfterCommit) {
  // Set before the pass, so BeginPass commits it and the first draw must see it.
  effect->SetFloat("gamma", 1.0f);
  device->BeginScene();
  std::uint32_t passes = 0;
  ASSERT_EQ(effect->SetTechnique("SmoothSkinnedAnimation"), GfxResult::Ok);
  ASSERT_EQ(effect->Begin(&passes), GfxResult::Ok);
  EXPECT_EQ(passes, 2u);
  ASSERT_EQ(effect->BeginPass(1), GfxResult::Ok);
  // Staged only: the draw right after it still uses 1, and CommitChanges is what lets the second
  // draw see 2.
  effect->SetFloat("gamma", 2.0f);
  quad.Draw(device.Get());
  effect->CommitChanges();
  quad.Draw(device.Get());
  effect->EndPass();
  effect->End();
  device->EndScene();
  ASSERT_EQ(device->Draws().size(), 2u);
  EXPECT_EQ(device->Draws()[0].effect.values.at("gamma")[0], 1.0f);
  EXPECT_EQ(device->Draws()[1].effect.values.at("gamma")[0], 2.0f);
  // The snapshot also names technique and pass, here those chosen by SetTechnique and
  // BeginPass(1).
  EXPECT_EQ(device->Draws()[1].effect.technique, "SmoothSkinnedAnimation");
  EXPECT_EQ(device->Draws()[1].effect.pass, "Outline");
  EXPECT_EQ(device->Draws()[1].effect.passIndex, 1u);
  EXPECT_EQ(device->Draws()[1].effect.effect, "params.fx");
}

// What a backend skips sending rests on the commit at which a value last changed: a
// value set again as it stands, or set away and back before the commit, is no change; any
// other bits are, a NaN of another payload and a zero of the other sign included. Each
// case sets one parameter through each setter that takes it, committing in a pass.
TEST_F(EffectParamsTest, ACommitCountsAChangeOnlyWhereTheBitsDiffer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Differs from the first NaN in its lowest payload bit. Compared as floats, a NaN is unequal
  // even to itself and 0 equals -0, so only a comparison of bits can tell these cases rightly.
  const float otherNan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(nan) | 1u);
  // One commit: the values set before it, in order, and whether it changes the value.
  struct Step {
    // Values laid end to end; a multiple of the parameter's floats means that many sets before the
    // one commit.
    std::vector<float> sets;
    bool changes;
  };
  using Setter = std::function<void(GfxEffect&, std::string_view, const float*)>;
  struct Case {
    std::string name;
    std::string param;
    std::size_t floats;
    Setter set;
    std::vector<Step> steps;
  };
  const auto matrixOf = [](float v) {
    std::vector<float> m(16, 0.0f);
    // Two such matrices differ in float 14 alone, near the end, so a comparison that stops early
    // would miss the change.
    m[0] = 1.0f;
    m[14] = v;
    m[15] = 1.0f;
    return m;
  };
  // A bone palette: 720 floats that differ in the last alone.
  const auto paletteOf = [](float v) {
    std::vector<float> p(720);
    for (std::size_t i = 0; i < p.size(); ++i) {
      // The other 719 floats are the same for any v, and the last one is overwritten below.
      p[i] = static_cast<float>(i) * 0.5f;
    }
    p.back() = v;
    return p;
  };
  // The palette's rows as matrices, whose fourth column the rows leave out.
  const Setter setRows = [](GfxEffect& e, std::string_view name, const float* v) {
    // Undoes the packing: the flat rows are spread over 60 matrices, so the expected values are
    // the same as for the palette set as bytes.
    std::vector<Matrix> bones(60);
    for (std::size_t bone = 0; bone < bones.size(); ++bone) {
      for (int r = 0; r < 4; ++r) {
        // Twelve floats to a bone and three to a row: bone 2, row 1 starts at float 27.
        std::memcpy(bones[bone].m[r], v + bone * 12 + static_cast<std::size_t>(r) * 3, 3 * sizeof(float));
        bones[bone].m[r][3] = -99.0f;
      }
    }
    e.SetMatrixRows(e.ParameterByName(name), bones.data(), 60);
  };
  const Setter setMatrix = [](GfxEffect& e, std::string_view name, const float* v) {
    Matrix m;
    std::memcpy(m.m, v, sizeof m.m);
    e.SetMatrix(name, m);
  };
  const Setter setFloat = [](GfxEffect& e, std::string_view name, const float* v) { e.SetFloat(name, *v); };
  // Makes a setter for a given number of floats, as SetValue has to be told its size in bytes.
  const auto setValue = [](std::size_t floats) -> Setter {
    return [floats](GfxEffect& e, std::string_view name, const float* v) {
      e.SetValue(name, v, floats * sizeof(float));
    };
  };
  // The same steps for each kind of value: a first value, the same again, another and
  // back before the commit, the other, the same again, the first once more.
  const auto steps = [](std::vector<float> a, const std::vector<float>& b) {
    // First b, then a again: two sets before one commit that end where the committed value stands,
    // so no change is expected.
    std::vector<float> away = b;
    away.insert(away.end(), a.begin(), a.end());
    // The first step counts as a change whatever it sets, as nothing was committed before: even
    // 0.0 does. After that only a move between a and b counts.
    return std::vector<Step>{{a, true}, {a, false}, {away, false}, {b, true}, {b, false}, {a, true}};
  };
  const std::vector<Case> cases = {
      {"a float", "gamma", 1, setFloat, steps({0.5f}, {0.25f})},
      {"a float as bytes", "gamma", 1, setValue(1), steps({0.5f}, {0.25f})},
      {"a float3 as bytes", "gLightPosition", 3, setValue(3), steps({1, 2, 3}, {1, 2, 4})},
      {"a float4 as bytes", "gAmbientLight", 4, setValue(4), steps({1, 2, 3, 4}, {1, 2, 3, 5})},
      {"a matrix", "gWVP", 16, setMatrix, steps(matrixOf(2), matrixOf(3))},
      {"a matrix as bytes", "gWorld", 16, setValue(16), steps(matrixOf(2), matrixOf(3))},
      {"a palette as bytes", "worldMatrixArray", 720, setValue(720), steps(paletteOf(2), paletteOf(3))},
      {"a palette as matrices", "worldMatrixArray", 720, setRows, steps(paletteOf(2), paletteOf(3))},
      {"a NaN of another payload", "gamma", 1, setFloat, steps({nan}, {otherNan})},
      {"a zero of the other sign", "gamma", 1, setFloat, steps({0.0f}, {-0.0f})},
      {"a matrix with a zero of the other sign", "gWVP", 16, setMatrix,
       steps(matrixOf(0.0f), matrixOf(-0.0f))},
      {"a float4 with a NaN of another payload", "gAmbientLight", 4, setValue(4),
       steps({1, 2, 3, nan}, {1, 2, 3, otherNan})},
  };
  for (const Case& c : cases) {
    // A new effect for each case, so that its first step really is the parameter's first commit.
    GfxRef<GfxEffect> fresh = test::EffectFromText(device.Get(), test::kPassEffect, "fresh.fx");
    auto& headless = static_cast<HeadlessEffect&>(*fresh.Get());
    const EffectParam param = headless.ParameterByName(c.param);
    ASSERT_TRUE(param) << c.name;
    const auto index = static_cast<std::size_t>(param.index);
    ASSERT_EQ(fresh->Begin(nullptr), GfxResult::Ok);
    ASSERT_EQ(fresh->BeginPass(0), GfxResult::Ok);
    // Taken after BeginPass, which is itself a commit, though one with nothing set.
    std::uint64_t changedAt = headless.CommittedChange(index);
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      const Step& s = c.steps[step];
      // Goes through the sets one value at a time; for the step away and back this loop runs
      // twice.
      for (std::size_t at = 0; at < s.sets.size(); at += c.floats) {
        c.set(*fresh.Get(), c.param, s.sets.data() + at);
      }
      ASSERT_EQ(fresh->CommitChanges(), GfxResult::Ok);
      const auto committed = headless.CommittedValues(index);
      // The last value set is the one that must be committed. memcmp is used because a NaN would
      // fail any comparison as floats.
      EXPECT_EQ(std::memcmp(committed.data(), &*(s.sets.end() - static_cast<std::ptrdiff_t>(c.floats)),
                            c.floats * sizeof(float)),
                0)
          << c.name << ", step " << step;
      // A change carries the number of the commit just made; otherwise the number from before has
      // to stand.
      EXPECT_EQ(headless.CommittedChange(index), s.changes ? headless.CommitCount() : changedAt)
          << c.name << ", step " << step;
      changedAt = headless.CommittedChange(index);
    }
    ASSERT_EQ(fresh->EndPass(), GfxResult::Ok);
    ASSERT_EQ(fresh->End(), GfxResult::Ok);
  }
}

// What a commit made of the values set before it is what every reader finds afterwards,
// however the sets and commits mix: values set once or again before a commit, set back
// to what is committed, partly set, set after a commit and not yet committed, commits
// with nothing new, textures swapped, and the device recording or not in between. A
// model of the rules (a commit takes every value set since the one before, and counts a
// change where the bits differ or the value was never committed) is kept beside the
// effect, and after every step the effect's committed values, changes, textures and
// snapshot must match it, as must each draw written down.
TEST_F(EffectParamsTest, TheCommittedStateFollowsEverySetAndCommit) {
  // What the test believes of one parameter: what was set last, what was committed last, and when
  // that changed.
  struct Model {
    std::vector<float> staged;
    std::vector<float> committed;
    // Set since the last commit, even if to the value already there; whether the bits differ is
    // decided only at the commit.
    bool pending = false;
    // Tells a committed zero from a value never committed; only the first belongs in a snapshot.
    bool committedSet = false;
    // The number of the commit that last changed the value, 0 for none so far. Commits are counted
    // from 1.
    std::uint64_t change = 0;
    std::uint32_t stagedTexture = 0;
    std::uint32_t committedTexture = 0;
  };
  auto& headless = static_cast<HeadlessEffect&>(*effect.Get());
  // Bit for bit, so that NaNs and zeros of either sign compare as what they are.
  const auto sameBits = [](const float* a, const float* b, std::size_t count) {
    // A texture parameter has no floats; the count is tested first, so memcmp is not called with
    // the pointers of empty vectors.
    return count == 0 || std::memcmp(a, b, count * sizeof(float)) == 0;
  };
  GfxRef<GfxTexture> pictures[2];
  for (GfxRef<GfxTexture>& picture : pictures) {
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, picture.Out()),
              GfxResult::Ok);
  }
  const auto idOf = [](GfxTexture* texture) {
    // 0 stands for no texture, which the model relies on when it leaves such parameters out of its
    // snapshot.
    return texture != nullptr ? static_cast<HeadlessTexture*>(texture)->Id() : 0u;
  };
  std::vector<Model> model(headless.ParamCount());
  for (std::size_t i = 0; i < model.size(); ++i) {
    // The committed span has its full size before anything was set, and is empty for textures; the
    // model takes its sizes from there.
    const std::size_t floats = headless.CommittedValues(i).size();
    model[i].staged.assign(floats, 0.0f);
    model[i].committed.assign(floats, 0.0f);
  }
  const auto index = [&](std::string_view name) {
    return static_cast<std::size_t>(headless.ParameterByName(name).index);
  };
  const auto stage = [&](std::string_view name, const std::vector<float>& values) {
    Model& m = model[index(name)];
    // Only as many floats as were set: a shorter set keeps the rest of what was staged. Setting 2
    // of 4 floats leaves the last two as they were.
    std::copy(values.begin(), values.end(), m.staged.begin());
    m.pending = true;
  };
  std::uint64_t commits = 0;
  // Applies one commit to all parameters of the model. It is called wherever the effect commits,
  // which is CommitChanges and also BeginPass.
  const auto commit = [&] {
    ++commits;
    for (Model& m : model) {
      if (!m.pending) {
        continue;
      }
      m.pending = false;
      // Textures are taken over before the test for floats below, which leaves the loop for them.
      // They do not count as changes, so their change number stays 0.
      m.committedTexture = m.stagedTexture;
      if (m.staged.empty()) {
        continue;
      }
      // Compared before staged is copied over committed; the other way round no difference would
      // ever be found.
      if (!m.committedSet || !sameBits(m.staged.data(), m.committed.data(), m.staged.size())) {
        m.change = commits;
      }
      m.committed = m.staged;
      m.committedSet = true;
    }
  };
  // Builds the snapshot the effect should show: values once committed, and textures that are not
  // none.
  const auto snapshotOfModel = [&] {
    std::map<std::string, std::vector<float>> values;
    std::map<std::string, std::uint32_t> textures;
    for (std::size_t i = 0; i < model.size(); ++i) {
      const std::string& name = headless.ParamDesc(i).name;
      if (model[i].committedSet) {
        values[name] = model[i].committed;
      }
      if (model[i].committedTexture != 0) {
        textures[name] = model[i].committedTexture;
      }
    }
    return std::pair(values, textures);
  };
  const auto texturesOf = [](const EffectSnapshot& s) {
    std::map<std::string, std::uint32_t> ids;
    for (const auto& [name, texture] : s.textures) {
      // Only the ids are kept, since the model knows nothing else of a texture.
      ids[name] = texture.id;
    }
    return ids;
  };

  // Few values of each kind, so that sets often repeat what is staged or committed; a
  // zero of each sign and NaNs of two payloads among them.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float otherNan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(nan) | 1u);
  const float choices[] = {0.0f, -0.0f, 1.0f, 2.5f, nan, otherNan};
  // A fixed start, so the same 3000 steps run every time and a failing step number can be looked
  // for again.
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    // Unsigned overflow in the line above is intended. The low eight bits are dropped because in a
    // generator of this kind they repeat after few steps.
    return (seed >> 8) % below;
  };
  const auto pick = [&](std::size_t count) {
    std::vector<float> values(count);
    for (float& v : values) {
      // Two times in three it takes 1 or 2.5, otherwise any of the six. Long values therefore
      // differ often, short ones repeat often, and the zeros and NaNs still turn up.
      v = choices[next(3) == 0 ? next(6) : next(2) + 2];
    }
    return values;
  };
  const auto toMatrix = [](const std::vector<float>& values) {
    Matrix m;
    std::memcpy(m.m, values.data(), sizeof m.m);
    return m;
  };

  // The scene and Begin stay open for the whole run; only passes open and close within it.
  device->BeginScene();
  // The technique with two passes, so that both indices drawn for BeginPass below are valid.
  ASSERT_EQ(effect->SetTechnique("SmoothSkinnedAnimation"), GfxResult::Ok);
  ASSERT_EQ(effect->Begin(nullptr), GfxResult::Ok);
  bool inPass = false;
  std::size_t recorded = device->Draws().size();
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Numbers 0 to 12 have cases of their own and 13 falls to the default. Steps that need an open
    // pass do nothing outside one.
    switch (next(14)) {
    case 0: {
      const std::vector<float> v = pick(1);
      ASSERT_EQ(effect->SetFloat(headless.ParameterByName("gamma"), v[0]), GfxResult::Ok);
      stage("gamma", v);
      break;
    }
    case 1: {
      // One to four floats: a short set has to leave the rest of the float4 as staged.
      const std::vector<float> v = pick(1 + next(4)); // the whole float4 or its start
      ASSERT_EQ(effect->SetValue("gAmbientLight", v.data(), v.size() * sizeof(float)), GfxResult::Ok);
      stage("gAmbientLight", v);
      break;
    }
    case 2: {
      const std::vector<float> v = pick(3);
      // The fourth number has no place in a float3 and must not show up anywhere; the model is
      // given three.
      ASSERT_EQ(effect->SetVector("gLightPosition", {v[0], v[1], v[2], 9.0f}), GfxResult::Ok);
      stage("gLightPosition", v);
      break;
    }
    case 3: {
      const std::vector<float> v = pick(16);
      ASSERT_EQ(effect->SetMatrix(headless.ParameterByName("gWVP"), toMatrix(v)), GfxResult::Ok);
      stage("gWVP", v);
      break;
    }
    case 4: {
      const std::vector<float> v = pick(16); // as bytes, through the other matrix
      // Set by size through a handle, so the matrix goes in by another path than SetMatrix in the
      // case before.
      ASSERT_EQ(effect->SetValue(headless.ParameterByName("gWorld"), v.data(), sizeof(float) * 16),
                GfxResult::Ok);
      stage("gWorld", v);
      break;
    }
    case 5: {
      // The first rows of a palette, each matrix's fourth column left out.
      const std::uint32_t count = 1 + next(3);
      std::vector<Matrix> bones(count);
      std::vector<float> rows;
      for (Matrix& bone : bones) {
        bone = toMatrix(pick(16));
        for (int r = 0; r < 4; ++r) {
          // The model gets three floats of each row, twelve to a matrix, as a float4x3 holds them.
          rows.insert(rows.end(), bone.m[r], bone.m[r] + 3);
        }
      }
      ASSERT_EQ(effect->SetMatrixRows(headless.ParameterByName("worldMatrixArray"), bones.data(), count),
                GfxResult::Ok);
      stage("worldMatrixArray", rows);
      break;
    }
    case 6: {
      // One to four corners, which fill the array from its start, so fewer than four leave the
      // later ones as staged.
      const std::uint32_t count = 1 + next(4);
      std::vector<Vec4> corners(count);
      std::vector<float> flat;
      for (Vec4& corner : corners) {
        const std::vector<float> v = pick(4);
        corner = {v[0], v[1], v[2], v[3]};
        flat.insert(flat.end(), v.begin(), v.end());
      }
      ASSERT_EQ(effect->SetVectorArray("frustumCorners", corners.data(), count), GfxResult::Ok);
      stage("frustumCorners", flat);
      break;
    }
    case 7: {
      // One time in three the texture is taken away again; otherwise one of two, so that swaps and
      // repeats both occur.
      GfxTexture* const texture = next(3) == 0 ? nullptr : pictures[next(2)].Get();
      const char* const name = next(2) == 0 ? "rur1" : "rur2";
      ASSERT_EQ(effect->SetTexture(headless.ParameterByName(name), texture), GfxResult::Ok);
      model[index(name)].stagedTexture = idOf(texture);
      // Marked as pending like a value, since a texture too becomes visible only with a commit.
      model[index(name)].pending = true;
      break;
    }
    // Two numbers for the commit, which makes it twice as likely as any single setter step.
    case 8:
    case 9:
      if (inPass) {
        ASSERT_EQ(effect->CommitChanges(), GfxResult::Ok);
        commit();
      }
      break;
    case 10:
      // Opens or closes a pass. Opening one commits, so the model does too; closing one does not,
      // and values set between passes wait for the next BeginPass.
      if (inPass) {
        ASSERT_EQ(effect->EndPass(), GfxResult::Ok);
      } else {
        ASSERT_EQ(effect->BeginPass(next(2)), GfxResult::Ok);
        commit();
      }
      inPass = !inPass;
      break;
    case 11:
      // Committed values must come out the same whether or not the device records in the meantime.
      device->SetRecording(!device->Recording());
      break;
    case 12:
      if (inPass) {
        // Leaves an entry in Draws only while recording is on; the check at the end of the step
        // goes by the number of entries.
        ASSERT_EQ(quad.Draw(device.Get()), GfxResult::Ok);
      }
      break;
    // Gamma once more, here by name, where case 0 goes through the handle.
    default: {
      // The values as staged, whatever was set before, without a commit.
      const std::vector<float> v = pick(1);
      ASSERT_EQ(effect->SetFloat("gamma", v[0]), GfxResult::Ok);
      stage("gamma", v);
      break;
    }
    }
    // An extra or a left-out commit would shift every later change number, so this is asserted
    // before anything else.
    ASSERT_EQ(headless.CommitCount(), commits);
    // All parameters after every step, so a set that reached a parameter other than its own is
    // found at the step that made it.
    for (std::size_t i = 0; i < model.size(); ++i) {
      SCOPED_TRACE(headless.ParamDesc(i).name);
      const Model& m = model[i];
      EXPECT_EQ(headless.CommittedSet(i), m.committedSet);
      const std::span<const float> committed = headless.CommittedValues(i);
      EXPECT_EQ(committed.size(), m.committed.size());
      EXPECT_TRUE(sameBits(committed.data(), m.committed.data(), m.committed.size()));
      EXPECT_EQ(headless.CommittedChange(i), m.change);
      EXPECT_EQ(headless.CommittedTextureId(i), m.committedTexture);
    }
    const auto [values, textures] = snapshotOfModel();
    // The snapshot must agree with the single accessors checked above, although it is another way
    // to the same state.
    const EffectSnapshot& snapshot = headless.Committed();
    EXPECT_EQ(texturesOf(snapshot), textures);
    // The sizes are compared first: the loop goes over the model's names only and would not notice
    // an extra value.
    ASSERT_EQ(snapshot.values.size(), values.size());
    for (const auto& [name, expected] : values) {
      ASSERT_EQ(snapshot.values.count(name), 1u) << name;
      EXPECT_TRUE(sameBits(snapshot.values.at(name).data(), expected.data(), expected.size())) << name;
    }
    // Only a newly recorded draw is compared. It must hold the committed state, not what has been
    // staged since.
    if (device->Draws().size() != recorded) {
      recorded = device->Draws().size();
      const EffectSnapshot& drawn = device->Draws().back().effect;
      EXPECT_EQ(texturesOf(drawn), textures);
      ASSERT_EQ(drawn.values.size(), values.size());
      for (const auto& [name, expected] : values) {
        EXPECT_TRUE(sameBits(drawn.values.at(name).data(), expected.data(), expected.size())) << name;
      }
    }
    // Stops at the first wrong step, since the steps after it would only repeat the same
    // difference.
    if (HasFatalFailure() || HasFailure()) {
      break;
    }
  }
  // The loop can end on either side of a pass, and End is refused while one is open.
  if (inPass) {
    effect->EndPass();
  }
  effect->End();
  device->EndScene();
  device->SetRecording(true);
}

// Walks through the calls in a wrong order and in the right one. A refused call must leave the
// state as it was, since the calls that follow rely on it.
TEST_F(EffectParamsTest, PassesRunInOrderAndOneAtATime) {
  // On the same device as the fixture's effect, as the rule of one open pass holds for the device
  // and not for one effect.
  auto other = test::EffectFromText(device.Get(), test::kPassEffect);
  EXPECT_EQ(effect->SetTechnique("Fancy"), GfxResult::NotFound);
  EXPECT_EQ(effect->BeginPass(0), GfxResult::InvalidCall) << "before Begin";
  EXPECT_EQ(effect->CommitChanges(), GfxResult::InvalidCall) << "outside a pass";
  EXPECT_EQ(effect->End(), GfxResult::InvalidCall);
  ASSERT_EQ(effect->Begin(nullptr), GfxResult::Ok);
  EXPECT_EQ(effect->Begin(nullptr), GfxResult::InvalidCall);
  EXPECT_EQ(effect->SetTechnique("Basic"), GfxResult::InvalidCall) << "between Begin and End";
  // Refused without opening anything: the next line can still begin pass 0.
  EXPECT_EQ(effect->BeginPass(1), GfxResult::InvalidCall) << "Basic has one pass";
  ASSERT_EQ(effect->BeginPass(0), GfxResult::Ok);
  EXPECT_EQ(effect->BeginPass(0), GfxResult::InvalidCall);
  EXPECT_EQ(effect->End(), GfxResult::InvalidCall) << "a pass is open";
  // Begin alone does not claim the device; only opening the pass meets the one already open.
  other->Begin(nullptr);
  EXPECT_EQ(other->BeginPass(0), GfxResult::InvalidCall) << "another effect's pass is open";
  ASSERT_EQ(effect->EndPass(), GfxResult::Ok);
  // The same call as the one refused above, accepted as soon as the first effect's pass is closed.
  EXPECT_EQ(other->BeginPass(0), GfxResult::Ok);
  EXPECT_EQ(other->EndPass(), GfxResult::Ok);
  EXPECT_EQ(effect->End(), GfxResult::Ok);
}

// The effect must hold its own reference to a texture, as the caller may let go of his right after
// setting it.
TEST_F(EffectParamsTest, ASetTextureKeepsTheTextureAlive) {
  GfxRef<GfxTexture> texture;
  ASSERT_EQ(
      device->CreateTexture(16, 16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, texture.Out()),
      GfxResult::Ok);
  ASSERT_EQ(effect->SetTexture("rur1", texture.Get()), GfxResult::Ok);
  // One reference is held by the local variable, the other by the effect.
  EXPECT_EQ(texture->RefCount(), 2u);
  const std::size_t live = device->LiveObjectCount();
  // Drops the caller's reference; the count of live objects must not move, since the effect still
  // holds the texture.
  texture.Reset();
  EXPECT_EQ(device->LiveObjectCount(), live);
  // Drawn after the caller has let go, and the snapshot still describes the texture.
  EXPECT_EQ(DrawOnce().textures.at("rur1").label, "render target");
  ASSERT_EQ(effect->SetTexture("rur1", nullptr), GfxResult::Ok);
  // Setting none releases the last reference at once, without waiting for a commit, although the
  // draw before had committed this very texture.
  EXPECT_EQ(device->LiveObjectCount(), live - 1);
  // A parameter without a texture is left out of the snapshot, as a value never set is.
  EXPECT_EQ(DrawOnce().textures.count("rur1"), 0u);
}

} // namespace
} // namespace plat::gfx
