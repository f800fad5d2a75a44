#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// A picture of 8-bit red, green, blue and alpha, rows from the top.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels; // width * height * 4

  RgbaImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h * 4, 0) {}
  void Set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
};

// The picture as a PNG file's bytes; empty for a picture without pixels.
std::vector<std::uint8_t> WritePng(const RgbaImage& image);
// Writes it to `path`; false with `error` set when it cannot be written.
bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image, std::string& error);

} // namespace tools
