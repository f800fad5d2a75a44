/*
 * Parses INI text into a list of sections, each with its entries in file order, and answers
 * look-ups by scanning that list. Read loads a file and hands its bytes to Parse; GetString and
 * GetInt both go through Find and differ in how they convert the value. Repeated sections and keys
 * are all stored, and it is the scan order in Find that makes the first one win. ReadProfileString
 * and ReadProfileInt build a document for a single question and then drop it.
 */
#include "platform/system/ProfileFile.h"

#include "platform/system/ByteReader.h"
#include "platform/system/File.h"
#include "platform/system/StringUtil.h"

#include <cstring>

namespace plat {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(std::uint8_t b) {
  return b == '\n' || b == '\r' || b == '\0';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The size check keeps a lone quote from counting as its own partner. Only one pair comes off, and
// mismatched quotes stay.
std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Takes the next line (without its end) from the reader and steps over one line
// end. The reader never fails here: every length comes from what is left.
std::string_view NextLine(ByteReader& reader) {
  // The returned line is a view into the reader's bytes. Only one end byte is skipped, so CRLF
  // yields an extra empty line, which Parse ignores.
  const std::uint8_t* const start = reader.Current();
  std::size_t length = 0;
  while (length < reader.Remaining() && !IsLineEnd(start[length])) {
    ++length;
  }
  std::span<const std::uint8_t> line;
  reader.View(length, line);
  if (!reader.AtEnd()) {
    reader.Skip(1);
  }
  return {reinterpret_cast<const char*>(line.data()), line.size()};
}

// The count fits: CopyTruncated copies fewer than bufferSize characters.
std::uint32_t CopyOut(std::string_view text, char* buffer, std::uint32_t bufferSize) {
  return static_cast<std::uint32_t>(CopyTruncated(buffer, bufferSize, text));
}

// The null check comes first because a string_view must not be built from a null pointer. Leading
// blanks and quotes of the default are kept, unlike those of a value from the file.
std::string_view DefaultText(const char* defaultValue) {
  std::string_view text = defaultValue != nullptr ? std::string_view(defaultValue) : std::string_view();
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

} // namespace

std::optional<ProfileDocument> ProfileDocument::Read(std::string_view path) {
  const std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, kMaxProfileFileSize);
  if (!bytes) {
    return std::nullopt;
  }
  return Parse(*bytes);
}

ProfileDocument ProfileDocument::Parse(std::span<const std::uint8_t> bytes) {
  ProfileDocument doc;
  ByteReader reader(bytes);
  static constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
  // The length is checked before memcmp so that a shorter input is not read past its end.
  if (reader.Remaining() >= 3 && std::memcmp(reader.Current(), kBom, 3) == 0) {
    reader.Skip(3);
  }
  // Keys go to the section whose header came last, which is always the last one.
  while (!reader.AtEnd()) {
    const std::string_view line = Trim(NextLine(reader));
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      // Searching from the back lets a name contain ']': "[a]b]" names the section "a]b". A line
      // such as "[x=1" has no ']' and falls through to become the key "[x".
      const std::size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        doc.sections_.push_back(Section{std::string(Trim(line.substr(1, close - 1))), {}});
        continue;
      }
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    // Gives keys ahead of any header a section with an empty name, and guarantees that back()
    // below has something to return.
    if (doc.sections_.empty()) {
      doc.sections_.push_back(Section{});
    }
    // Trimming comes before the quotes are removed, so blanks inside the quotes survive.
    doc.sections_.back().entries.push_back(Entry{std::string(Trim(line.substr(0, equals))),
                                                 std::string(StripQuotes(Trim(line.substr(equals + 1))))});
  }
  return doc;
}

// The result points into this document's strings, so it is valid only while the document lives
// unchanged.
std::optional<std::string_view> ProfileDocument::Find(std::string_view section, std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  for (const Section& s : sections_) {
    if (!EqualsIgnoreCase(s.name, section)) {
      continue;
    }
    for (const Entry& e : s.entries) {
      if (EqualsIgnoreCase(e.key, key)) {
        return std::string_view(e.value);
      }
    }
    // The search ends at the first section of that name, so a key found only in a later section of
    // the same name counts as missing.
    return std::nullopt;
  }
  return std::nullopt;
}

std::uint32_t ProfileDocument::GetString(std::string_view section, std::string_view key,
                                         const char* defaultValue, char* buffer,
                                         std::uint32_t bufferSize) const {
  const std::optional<std::string_view> value = Find(section, key);
  // A key present with an empty value gives "", not the default.
  return CopyOut(value ? *value : DefaultText(defaultValue), buffer, bufferSize);
}

std::int32_t ProfileDocument::GetInt(std::string_view section, std::string_view key,
                                     std::int32_t defaultValue) const {
  const std::optional<std::string_view> value = Find(section, key);
  // A value that is present but not a number gives 0; the default is for missing keys only.
  return value ? ParseProfileInt(*value) : defaultValue;
}

std::int32_t ParseProfileInt(std::string_view value) {
  std::size_t i = 0;
  // Blanks can still lead here, because a quoted value keeps those inside its quotes.
  while (i < value.size() && (IsBlank(value[i]) || value[i] == '\n' || value[i] == '\r' || value[i] == '\v' ||
                              value[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  // At most one sign is taken, so "+-5" stops at the '-' and gives 0.
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  std::uint32_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" ends as 1.
    magnitude = magnitude * 10u + static_cast<std::uint32_t>(value[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::uint32_t ReadProfileString(std::string_view section, std::string_view key, const char* defaultValue,
                                char* buffer, std::uint32_t bufferSize, std::string_view path) {
  if (const std::optional<ProfileDocument> doc = ProfileDocument::Read(path)) {
    return doc->GetString(section, key, defaultValue, buffer, bufferSize);
  }
  // An unreadable file gets the same default handling as a missing key, trailing blanks dropped.
  return CopyOut(DefaultText(defaultValue), buffer, bufferSize);
}

std::int32_t ReadProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            std::string_view path) {
  if (const std::optional<ProfileDocument> doc = ProfileDocument::Read(path)) {
    return doc->GetInt(section, key, defaultValue);
  }
  return defaultValue;
}

} // namespace plat
