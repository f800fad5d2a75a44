/*
 * Keeps an INI script as vectors of sections and keys, so that Text can print them in the order
 * they were first set. The effect type constructor and the Property calls go through Set, which
 * finds or makes the place for a value.
 */
#include "tools/formats/EffectScriptWriter.h"

#include "tools/formats/OutputFile.h"

#include <algorithm>

namespace tools {

EffectScript::EffectScript(std::string_view effectType) {
  Property("EffectType", effectType);
}

EffectScript& EffectScript::Set(std::string_view section, std::string_view key, std::string_view value) {
  auto place =
      std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return s.name == section; });
  if (place == sections_.end()) {
    // `insert` returns an iterator to the new section, which stays usable below although the
    // vector may have moved its storage.
    place = sections_.insert(sections_.end(), Section{std::string(section), {}});
  }
  auto found =
      std::find_if(place->keys.begin(), place->keys.end(), [&](const Key& k) { return k.name == key; });
  if (found == place->keys.end()) {
    place->keys.push_back({std::string(key), std::string(value)});
  } else {
    found->value = std::string(value);
  }
  return *this;
}

EffectScript& EffectScript::Set(std::string_view section, std::string_view key, std::int64_t value) {
  return Set(section, key, std::to_string(value));
}

EffectScript& EffectScript::Remove(std::string_view section, std::string_view key) {
  // A section that loses its last key stays in the list, so its header is still printed and its
  // place is kept.
  for (Section& s : sections_) {
    if (s.name == section) {
      std::erase_if(s.keys, [&](const Key& k) { return k.name == key; });
    }
  }
  return *this;
}

std::string EffectScript::Text() const {
  std::string out;
  for (const Section& section : sections_) {
    // The text is empty only before the first section, so the blank line falls between sections
    // and not at the top.
    if (!out.empty()) {
      out += '\n';
    }
    out += "[" + section.name + "]\n";
    for (const Key& key : section.keys) {
      out += key.name + "=" + key.value + "\n";
    }
  }
  return out;
}

bool EffectScript::WriteFile(const std::filesystem::path& path, std::string& error) const {
  return WriteOutputFile(path, Text(), error);
}

} // namespace tools
