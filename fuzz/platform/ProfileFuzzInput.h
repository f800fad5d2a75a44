#pragma once
// The input of fuzz_profile, shared by the target and its seed writer: a length byte
// (modulo 17) and a section name, a length byte and a key name, then the settings file.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quill::fuzz {

inline constexpr std::size_t kProfileFuzzMaxName = 16;

// Takes a name from the front of the input: a length byte, then the name.
inline std::string_view TakeProfileFuzzName(std::span<const std::uint8_t>& in) {
  if (in.empty()) {
    return {};
  }
  const std::size_t length = std::min<std::size_t>(in[0] % (kProfileFuzzMaxName + 1), in.size() - 1);
  const std::string_view name(reinterpret_cast<const char*>(in.data() + 1), length);
  in = in.subspan(1 + length);
  return name;
}

// The frame asking for `key` in `section`, each at most kProfileFuzzMaxName bytes.
inline std::vector<std::uint8_t> ProfileFuzzQuestion(std::string_view section, std::string_view key) {
  std::vector<std::uint8_t> out;
  for (const std::string_view name : {section, key}) {
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

} // namespace quill::fuzz
