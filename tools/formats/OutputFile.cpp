#include "tools/formats/OutputFile.h"

#include <fstream>

namespace tools {

bool WriteOutputFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string& error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool WriteOutputFile(const std::filesystem::path& path, std::string_view text, std::string& error) {
  return WriteOutputFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                         error);
}

} // namespace tools
