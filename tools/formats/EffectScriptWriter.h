#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A visual effect's ".effect" script, an INI file the game reads key by key: sections
// in the order they were first given, each with its keys in the order they were first
// set. Values are written as they stand ("key=value").
class EffectScript {
public:
  struct Key {
    std::string name;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };

  static constexpr const char* kProperties = "EFFECT PROPERTIES";

  EffectScript() = default;
  // A script whose "EFFECT PROPERTIES" name the effect type.
  explicit EffectScript(std::string_view effectType);

  // Sets the key in the section (both made when new; a key set again keeps its place).
  EffectScript& Set(std::string_view section, std::string_view key, std::string_view value);
  EffectScript& Set(std::string_view section, std::string_view key, std::int64_t value);
  // A key of "EFFECT PROPERTIES".
  EffectScript& Property(std::string_view key, std::string_view value) {
    return Set(kProperties, key, value);
  }
  EffectScript& Property(std::string_view key, std::int64_t value) { return Set(kProperties, key, value); }
  // Drops the key; nothing when it is not there.
  EffectScript& Remove(std::string_view section, std::string_view key);

  const std::vector<Section>& Sections() const { return sections_; }
  // "[SECTION]" lines, each followed by its "key=value" lines, a blank line between
  // sections.
  std::string Text() const;
  // False with `error` set when the file cannot be written.
  bool WriteFile(const std::filesystem::path& path, std::string& error) const;

private:
  std::vector<Section> sections_;
};

} // namespace tools
