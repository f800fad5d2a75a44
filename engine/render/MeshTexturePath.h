#pragma once

#include <string>
#include <string_view>

// The texture a mesh file names, looked up in `folder`: the part of the stored path
// after its last '/' (the whole path when it has none).
std::string MeshTexturePath(std::string_view folder, std::string_view storedPath);
