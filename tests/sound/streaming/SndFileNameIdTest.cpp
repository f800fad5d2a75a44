// The ID a bank name stands for: 32-bit FNV-1 (multiply, then xor) of the name without
// its extension, with A to Z lower-cased and nothing else.
#include <gtest/gtest.h>

#include "sound/core/streaming/SndFileNameId.h"

namespace {

TEST(SndFileNameIdTest, MatchesFnv1OfTheLowerCasedName) {
  struct Case {
    const char16_t* name;
    uint32_t id;
  };
  const Case cases[] = {
      {u"", 0x811C9DC5u},       // the offset basis alone
      {u"a", 0x050C5D7Eu},      // FNV-1, not FNV-1a (which gives 0xE40C292C)
      {u"foobar", 0x31F0B262u}, // the published test vector
      {u"init", 0x50C63A23u},
      {u"Init.bnk", 0x50C63A23u}, // the extension does not count
      {u"INIT", 0x50C63A23u},
      {u"init.a.b", 0x5D48B5F4u},      // up to the last '.'
      {u"v1.2/Init.bnk", 0x06558BE7u}, // a folder's dot is no extension's
      {u"v1.2/Init", 0x06558BE7u},
      {u"\u00C9", 0x050C5DD6u}, // only A to Z are lower-cased: not to 0xE9 (0x050C5DF6)
      {u"\u00E9", 0x050C5DF6u}, // a wide name hashes as its ANSI byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SndFileNameId(c.name), c.id) << "case " << (&c - cases);
  }
}

} // namespace
