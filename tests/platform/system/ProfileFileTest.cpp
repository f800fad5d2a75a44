/*
 * Reads INI-style settings in two ways and checks that they agree: ReadProfileString and
 * ReadProfileInt take a path on each call, while ProfileDocument parses the text once and answers
 * from memory. The fixture writes one file full of awkward lines, and tables of section, key and
 * expected value run over it. Further tests cover the caller's buffer, the defaults, and raw bytes
 * passed straight to the parser. The file tests use relative paths, so each of them enters Bin
 * first.
 */
#include "platform/system/ProfileFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace {

using quill::test::ScopedWorkingDir;
using quill::test::TempDir;

// The tricky cases of the profile-file rules in one file, read as the camera reads
// its settings. The first lines end in CRLF, the rest in LF, the last in nothing.
const char kFixture[] = "\xEF\xBB\xBF; a comment before anything\r\n"
                        "Orphan=before any header\r\n"
                        "[Target_Offset]\r\n"
                        "OffsetX=12\r\n"
                        "  OffsetY  =  -7  \r\n"
                        "offsetz=+3\r\n"
                        "OffsetX=999\r\n"
                        "\r\n"
                        "[ Camera_Offset ]\n"
                        "Quoted=\"  spaced value  \"\n"
                        "Single='single'\n"
                        "Mismatched=\"left'\n"
                        "OnlyQuote=\"\n"
                        "EmptyQuotes=\"\"\n"
                        "Semicolon=a;b ; c\n"
                        ";Commented=1\n"
                        "   ; IndentedComment=2\n"
                        "NoEquals\n"
                        "Empty=\n"
                        "Tabbed\t=\tvalue with\ttab\t\n"
                        "Equals=a=b\n"
                        "Float=12.9\n"
                        "Text=abc\n"
                        "IntQuoted='12'\n"
                        "Spaced=  42abc\n"
                        "Big=4294967295\n"
                        "Wrap=2147483648\n"
                        "Neg=-2147483648\n"
                        "Huge=99999999999\n"
                        "[camera_offset]\n"
                        "Later=1\n"
                        "[TopDown_Offset] trailing text\n"
                        "OffsetZ=5\n"
                        "[Unterminated\n"
                        "Inside=1\n"
                        "[Last]\n"
                        "NoNewline=end";

// Puts kFixture on disk for each test and gives the tests one way to read a string from it.
class ProfileFile : public testing::Test {
protected:
  ProfileFile() {
    dir_.Write("Resources/Scripts/Camera.ini", kFixture);
    std::filesystem::create_directories(dir_ / "Bin");
  }

  // Returns the value, or "DEFAULT" when the key is not found; no value in the fixture has that
  // text, so a fallback is easy to tell. The buffer is filled with '#' first, so bytes the call
  // did not write cannot pass for a terminator. The returned count must equal the text length,
  // terminator not included.
  std::string Read(const char* section, const char* key, const char* def = "DEFAULT") const {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    const std::uint32_t n = plat::ReadProfileString(section, key, def, buffer, sizeof buffer, kPath);
    EXPECT_EQ(n, std::strlen(buffer)) << section << "/" << key;
    return std::string(buffer);
  }

  // Mixes both kinds of separator and starts from the working directory, so it finds the file just
  // when a test runs in Bin.
  static constexpr const char* kPath = ".\\../Resources/Scripts/Camera.ini";
  TempDir dir_;
};

TEST_F(ProfileFile, StringValues) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Blanks round section and key names are dropped, both in the request and in the file, where the
  // header is "[ Camera_Offset ]". One pair of matching quotes is removed and keeps the blanks
  // inside it; a mismatched or single quote stays in the value. The value starts after the first
  // "=", so "Equals=a=b" gives "a=b".
  const Case cases[] = {
      {"Target_Offset", "OffsetX", "12"},
      {"TARGET_OFFSET", "offsetx", "12"}, // names match without case; the first key wins
      {" Target_Offset ", "\tOffsetY ", "-7"},
      {"Target_Offset", "OffsetZ", "+3"},
      {"Camera_Offset", "Quoted", "  spaced value  "},
      {"Camera_Offset", "Single", "single"},
      {"Camera_Offset", "Mismatched", "\"left'"},
      {"Camera_Offset", "OnlyQuote", "\""},
      {"Camera_Offset", "EmptyQuotes", ""},
      {"Camera_Offset", "Semicolon", "a;b ; c"},
      {"Camera_Offset", "Empty", ""},
      {"Camera_Offset", "Tabbed", "value with\ttab"},
      {"Camera_Offset", "Equals", "a=b"},
      {"TopDown_Offset", "OffsetZ", "5"},
      {"TopDown_Offset", "Inside", "1"}, // "[Unterminated" is no header
      {"Last", "NoNewline", "end"},
      {"", "Orphan", "before any header"},
      // Each of these falls back to the default.
      {"Camera_Offset", "Commented", "DEFAULT"},
      {"Camera_Offset", "IndentedComment", "DEFAULT"},
      {"Camera_Offset", "NoEquals", "DEFAULT"},
      {"Camera_Offset", "Later", "DEFAULT"}, // only the first section of a name is looked in
      {"Camera_Offset", "OffsetX", "DEFAULT"},
      {"Unterminated", "Inside", "DEFAULT"},
      {"FPS_Offset", "OffsetX", "DEFAULT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileFile, IntegerValues) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    const char* section;
    const char* key;
    std::int32_t value;
  };
  // Digits are read up to the first other character, so "12.9" gives 12 and "abc" gives 0. Large
  // numbers keep their low 32 bits, read as signed: 4294967295 becomes -1 and 2147483648 becomes
  // INT32_MIN.
  const Case cases[] = {
      {"Target_Offset", "OffsetX", 12},
      {"Target_Offset", "OffsetY", -7},
      {"Target_Offset", "OffsetZ", 3},
      {"Camera_Offset", "Float", 12},
      {"Camera_Offset", "Text", 0},
      {"Camera_Offset", "Empty", 0}, // present but empty: 0, not the default
      {"Camera_Offset", "IntQuoted", 12},
      {"Camera_Offset", "Spaced", 42},
      {"Camera_Offset", "Big", -1},
      {"Camera_Offset", "Wrap", INT32_MIN},
      {"Camera_Offset", "Neg", INT32_MIN},
      {"Camera_Offset", "Huge", 1215752191}, // 99999999999 mod 2^32
      {"Camera_Offset", "Missing", 555},
      {"Missing", "OffsetX", 555},
  };
  // No row has 555 as its value in the file, so getting it shows that the key was not found.
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ReadProfileInt(c.section, c.key, 555, kPath), c.value) << c.section << "/" << c.key;
  }
  EXPECT_EQ(plat::ReadProfileInt("Target_Offset", "OffsetX", 555, "../Resources/Scripts/None.ini"), 555);
}

TEST(ProfileInt, ParsesLikeStrtolInBaseTen) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Leading blanks and one sign are accepted, but no blank between the sign and the digits, so "-
  // 5" gives 0. "0x1F" stops at the "x". For "-2147483649" the result is 2^32 - 2147483649 =
  // 2147483647.
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"-0", 0},
      {"+", 0},
      {"-", 0},
      {"- 5", 0},
      {" \t 15", 15},
      {"15 16", 15},
      {"0x1F", 0},
      {"1e3", 1},
      {"2147483647", INT32_MAX},
      {"-2147483649", INT32_MAX}, // wraps like an unsigned result
      {"4294967296", 0},
      {"4294967297", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ParseProfileInt(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST_F(ProfileFile, TruncatesToTheCallersBuffer) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  // "a;b ; c" is 7 characters.
  struct Case {
    // The size includes the terminator, so at most size - 1 characters are copied: a size of 7
    // gives the six characters "a;b ; ".
    std::uint32_t size;
    std::uint32_t copied;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, ""}, {2, 1, "a"}, {7, 6, "a;b ; "}, {8, 7, "a;b ; c"}, {100, 7, "a;b ; c"},
  };
  for (const Case& c : cases) {
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(plat::ReadProfileString("Camera_Offset", "Semicolon", "", buffer, c.size, kPath), c.copied)
        << "size " << c.size;
    EXPECT_STREQ(buffer, c.text) << "size " << c.size;
    // The largest size is 100 and the buffer has 128 bytes, so this index is always inside it.
    EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer, size " << c.size;
  }
  char untouched = '#';
  // With size 0 there is no room even for a terminator, so the byte must stay as it was.
  EXPECT_EQ(plat::ReadProfileString("Camera_Offset", "Semicolon", "", &untouched, 0, kPath), 0u);
  EXPECT_EQ(untouched, '#');
  // A null buffer gives 0 whatever size is claimed for it.
  EXPECT_EQ(plat::ReadProfileString("Camera_Offset", "Semicolon", "", nullptr, 8, kPath), 0u);
}

TEST_F(ProfileFile, Defaults) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  struct Case {
    const char* name;
    const char* path;
    const char* section;
    const char* def;
    std::uint32_t size;
    const char* text;
  };
  // A missing file, folder or section gives the default, and so does a folder named as the file.
  // The default loses its trailing blanks but keeps its leading ones, and it is cut like a value:
  // "MISSING" in 4 bytes becomes "MIS". A null default acts as an empty one.
  const Case cases[] = {
      {"missing file", "../Resources/Scripts/None.ini", "Target_Offset", "0", 8, "0"},
      {"missing folder", "../None/Camera.ini", "Target_Offset", "0", 8, "0"},
      {"missing section", kPath, "None", "MISSING", 256, "MISSING"},
      {"null default", kPath, "None", nullptr, 8, ""},
      {"trailing blanks dropped", kPath, "None", " lead kept \t ", 64, " lead kept"},
      {"default truncated too", kPath, "None", "MISSING", 4, "MIS"},
      {"folder instead of file", "../Resources/Scripts", "Target_Offset", "0", 8, "0"},
  };
  for (const Case& c : cases) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    const std::uint32_t n = plat::ReadProfileString(c.section, "OffsetX", c.def, buffer, c.size, c.path);
    EXPECT_STREQ(buffer, c.text) << c.name;
    // The count is what was copied, not the full length of the default: 3 for "MIS".
    EXPECT_EQ(n, std::strlen(c.text)) << c.name;
  }
}

// A document read once answers every key as the key-by-key reads of the file do, and
// keeps answering so when the file changes or goes.
TEST_F(ProfileFile, ADocumentReadOnceAnswersAsTheFileDid) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  const std::optional<plat::ProfileDocument> doc = plat::ProfileDocument::Read(kPath);
  ASSERT_TRUE(doc.has_value());
  // A mix of found and missing keys, other spellings of names, a quoted value and a wrapping
  // number, so both ways of reading are compared on more than the simple case.
  const char* const keys[][2] = {{"Target_Offset", "OffsetX"}, {"target_offset", "OFFSETY"},
                                 {"Camera_Offset", "Quoted"},  {"Camera_Offset", "Later"},
                                 {"Last", "NoNewline"},        {"None", "OffsetX"},
                                 {"Camera_Offset", "Big"},     {"", "Orphan"}};
  for (const auto& [section, key] : keys) {
    char buffer[256];
    const std::uint32_t n = doc->GetString(section, key, "DEFAULT", buffer, sizeof buffer);
    // Built from the returned count, so a wrong count shows up as a different string.
    EXPECT_EQ(std::string(buffer, n), Read(section, key)) << section << "/" << key;
    EXPECT_EQ(doc->GetInt(section, key, -9), plat::ReadProfileInt(section, key, -9, kPath))
        << section << "/" << key;
  }
  // After the rewrite the document must still answer 12 from its own copy, while the path-based
  // call opens the file anew and sees 1.
  dir_.Write("Resources/Scripts/Camera.ini", "[Target_Offset]\nOffsetX=1\n");
  EXPECT_EQ(doc->GetInt("Target_Offset", "OffsetX", 0), 12);
  EXPECT_EQ(plat::ReadProfileInt("Target_Offset", "OffsetX", 0, kPath), 1);
}

TEST_F(ProfileFile, NoDocumentOfAFileThatIsNotThere) {
  const ScopedWorkingDir cwd(dir_ / "Bin");
  EXPECT_FALSE(plat::ProfileDocument::Read("../Resources/Scripts/None.ini").has_value());
  // A folder gives no document, just as a missing file does.
  EXPECT_FALSE(plat::ProfileDocument::Read("../Resources/Scripts").has_value());
}

// Takes a view so that zero bytes inside the text reach the parser. The span merely borrows the
// bytes: VeryLongLinesAreReadWhole passes a temporary string and queries the document after it is
// gone, so Parse must keep a copy.
plat::ProfileDocument ParseText(std::string_view text) {
  return plat::ProfileDocument::Parse(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(ProfileDocument, LineEndsAndOddBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // Keys before any header belong to the section "". A lone "[" is no header, so its key lands
  // there too, and "[]" gives the same name. A line with just "=" is an empty key with an empty
  // value, which still counts as found. Bytes C9 and E9 differ by 20 hex, like the two cases of an
  // ASCII letter, yet they must not match.
  const Case cases[] = {
      {"CR only", "[s]\rk=v\rk2=w", "s", "k2", "w"},
      {"CRLF", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"NUL ends a line", "[s]\0k=v\0x=1"s, "s", "k", "v"},
      {"NUL inside a value cuts it", "[s]\nk=ab\0cd\n"s, "s", "k", "ab"},
      {"unterminated header at the end", "[s]\nk=v\n[broken", "s", "k", "v"},
      {"lone bracket", "[\nk=v", "", "k", "v"},
      {"empty header", "[]\nk=v", "", "k", "v"},
      {"BOM only at the start", "[s]\n\xEF\xBB\xBFk=v", "s", "\xEF\xBB\xBFk", "v"},
      {"empty input", "", "s", "k", std::nullopt},
      {"equals only", "[s]\n=\n", "s", "", ""},
      {"high bytes compared exactly", "[s]\n\xC9t\xE9=v", "s", "\xE9t\xE9", std::nullopt},
  };
  for (const Case& c : cases) {
    const plat::ProfileDocument doc = ParseText(c.text);
    // Find gives an optional view, which keeps a missing key apart from an empty value.
    const std::optional<std::string_view> found = doc.Find(c.section, c.key);
    EXPECT_EQ(found.has_value(), c.value.has_value()) << c.name;
    // A mismatch in presence was reported just above, so this avoids reading an empty optional.
    if (found && c.value) {
      EXPECT_EQ(*found, *c.value) << c.name;
    }
  }
}

TEST(ProfileDocument, VeryLongLinesAreReadWhole) {
  // 1,048,576 characters on one line, far more than a fixed line buffer would usually hold.
  const std::string value(1 << 20, 'v');
  const plat::ProfileDocument doc = ParseText("[Big]\nKey=" + value + "\nAfter=1");
  ASSERT_TRUE(doc.Find("big", "key").has_value());
  EXPECT_EQ(doc.Find("big", "key")->size(), value.size());
  // The key after the long line must still be found, so that line may not be split or swallow the
  // next.
  EXPECT_EQ(doc.GetInt("Big", "After", 0), 1);
  char buffer[8];
  // Eight bytes hold seven characters and the terminator; the count is again the copied length,
  // not the value's.
  EXPECT_EQ(doc.GetString("Big", "Key", "", buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "vvvvvvv");
}

} // namespace
