#include "tools/formats/OutputFile.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tools {

bool FileHoldsBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != bytes.size() ||
      ec) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  return std::equal(bytes.begin(), bytes.end(), std::istreambuf_iterator<char>(in),
                    std::istreambuf_iterator<char>(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

bool WriteOutputFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     std::string& error) {
  // A file that would not change is left alone, so that what depends on it is not redone.
  if (FileHoldsBytes(path, bytes)) {
    return true;
  }
  // Written beside it under a hidden name and renamed into place: a reader never meets
  // half a file, a failure leaves the old one whole, and a link to another file is
  // replaced rather than written through.
  static std::atomic<unsigned> serial{0};
  std::filesystem::path writing = path;
  writing.replace_filename("." + path.filename().string() + "." + std::to_string(getpid()) + "." +
                           std::to_string(serial.fetch_add(1)) + ".tmp");
  {
    std::ofstream file(writing, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(writing, ignored);
      error = "cannot write " + path.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(writing, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(writing, ignored);
    error = "cannot write " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool WriteTreeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                   std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot write " + path.string() + ": " + ec.message();
    return false;
  }
  return WriteOutputFile(path, bytes, error);
}

bool WriteOutputFile(const std::filesystem::path& path, std::string_view text, std::string& error) {
  return WriteOutputFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                         error);
}

} // namespace tools
