// Writes the sample resource tree: quill_make_sample <folder>.
// The game runs with <folder>/Bin as its working folder and names every resource
// relative to it ("../Resources/...").
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: quill_make_sample <folder>\n"
                   "Writes the sample resource tree into <folder>; the game runs from <folder>/Bin.\n");
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  // A folder whose name looks like an option is far more likely a mistyped option.
  if (argc != 2 || argv[1][0] == '-') {
    PrintUsage(stderr);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code ec;
  for (const char* dir : {"Bin", "Resources/Saves", "Resources/Scripts"}) {
    std::filesystem::create_directories(root / dir, ec);
    if (ec) {
      std::fprintf(stderr, "quill_make_sample: cannot create %s: %s\n", (root / dir).c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
