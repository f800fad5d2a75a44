// Writes the sample resource tree: quill_make_sample <folder>.
// The game runs with <folder>/Bin as its working folder and names every resource
// relative to it ("../Resources/...").
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/cli/ToolCommandLine.h"
#include "tools/sample/SampleTree.h"

namespace {

constexpr char kUsage[] = "usage: quill_make_sample <folder>\n"
                          "Writes the sample resource tree into <folder>; the game runs from <folder>/Bin.\n";

} // namespace

int main(int argc, char** argv) {
  if (const int code = tools::HandleUsage(argc, argv, 1, kUsage); code >= 0) {
    return code;
  }
  if (std::string error; !tools::WriteSampleTree(argv[1], error)) {
    std::fprintf(stderr, "quill_make_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
