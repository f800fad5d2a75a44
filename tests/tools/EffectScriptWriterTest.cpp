// The ".effect" script writer: what it writes reads back through the profile rules the
// effects read with, keys keep the place they were first given, and the file is written
// as it stands.
#include "tools/formats/EffectScriptWriter.h"

#include "platform/system/ProfileFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace {

// The parser takes bytes, so the text is viewed in place and must outlive the call.
plat::ProfileDocument Parse(const std::string& text) {
  return plat::ProfileDocument::Parse(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// An absent key comes back as "MISSING", which keeps it apart from a key whose value is empty.
std::string Get(const plat::ProfileDocument& doc, const char* section, const char* key) {
  char buffer[256];
  const std::uint32_t n = doc.GetString(section, key, "MISSING", buffer, sizeof buffer);
  // The string is built from the returned length, not from a terminator.
  return std::string(buffer, n);
}

TEST(EffectScriptWriter, ReadsBackThroughTheProfileRules) {
  tools::EffectScript script("particle");
  script.Property("Duration", 1500).Property("Looped", 1);
  script.Set("PARTICLE SPAWNER", "MaxParticles", 200).Set("PARTICLE SPAWNER", "SpawnRate", -5);
  script.Set("PARTICLE0", "Texture", "../resources/textures/smoke.png");
  // The largest unsigned 32-bit value, 0xFFFFFFFF, does not fit a signed int, which is why the
  // literal is a long long.
  script.Set("PARTICLE0", "StartA", 4294967295LL);
  const plat::ProfileDocument doc = Parse(script.Text());
  EXPECT_EQ(Get(doc, "EFFECT PROPERTIES", "EffectType"), "particle");
  // Section and key are asked for in lower case on purpose: the profile rules ignore letter case.
  EXPECT_EQ(doc.GetInt("effect properties", "duration", 0), 1500);
  EXPECT_EQ(doc.GetInt("PARTICLE SPAWNER", "SpawnRate", 0), -5);
  EXPECT_EQ(Get(doc, "PARTICLE0", "Texture"), "../resources/textures/smoke.png");
  // The cast compares the 32 bits alone, so a result of -1 counts as 4294967295.
  EXPECT_EQ(static_cast<std::uint32_t>(doc.GetInt("PARTICLE0", "StartA", 0)), 4294967295u);
}

// StartScale is set to 1 and later to 3: the value changes, but the key stays ahead of Texture.
// Duration is given after the DECAL keys and still lands in the first section, which the
// constructor opened with EffectType. EndScale is removed and leaves no gap.
TEST(EffectScriptWriter, KeepsTheOrderKeysWereFirstGivenIn) {
  tools::EffectScript script("decal");
  script.Set("DECAL", "StartScale", 1).Set("DECAL", "EndScale", 2).Property("Duration", 100);
  script.Set("DECAL", "StartScale", 3).Set("DECAL", "Texture", "a.png").Remove("DECAL", "EndScale");
  // Removing from a section that does not exist does nothing, and above all does not create it:
  // two sections are counted below.
  script.Remove("NONE", "Key");
  EXPECT_EQ(script.Text(), "[EFFECT PROPERTIES]\n"
                           "EffectType=decal\n"
                           "Duration=100\n"
                           "\n"
                           "[DECAL]\n"
                           "StartScale=3\n"
                           "Texture=a.png\n");
  ASSERT_EQ(script.Sections().size(), 2u);
  EXPECT_EQ(script.Sections()[1].keys.size(), 2u);
}

TEST(EffectScriptWriter, WritesTheFileAndSaysWhenItCannot) {
  quill::test::TempDir dir;
  tools::EffectScript script("billboard");
  std::string error;
  ASSERT_TRUE(script.WriteFile(dir / "LaserDot.effect", error)) << error;
  // Width was never set, so the fallback of 7 must come back; the writer adds no keys of its own.
  EXPECT_EQ(plat::ProfileDocument::Read((dir / "LaserDot.effect").string())
                ->GetInt("EFFECT PROPERTIES", "Width", 7),
            7);
  // Missing folders are not created for the caller. The call fails, and the error names the path.
  EXPECT_FALSE(script.WriteFile(dir / "no/such/folder/LaserDot.effect", error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

} // namespace
