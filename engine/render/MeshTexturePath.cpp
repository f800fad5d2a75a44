/*
 * Joins a folder and a stored path's file name; no separator is added, so the folder must end in
 * one.
 */
#include "engine/render/MeshTexturePath.h"

std::string MeshTexturePath(std::string_view folder, std::string_view storedPath) {
  const std::size_t slash = storedPath.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? storedPath : storedPath.substr(slash + 1);
  std::string path(folder);
  path += file;
  return path;
}
