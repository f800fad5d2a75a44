// Writes the decoder's static table of packed codebooks: quill_vorbis_codebooks <file.inc>.
// The books are those of the reference encoder's set-ups over its quality range.
#include <cstdio>
#include <span>
#include <string>

#include "tools/cli/ToolCommandLine.h"
#include "tools/vorbis/VorbisCodebookCollector.h"

namespace {

// Collects the codebooks, formats them as text, writes that to the path given, and then prints a
// summary. Each step that fails ends the run with exit code 1 before the next one starts.
constexpr char kTool[] = "quill_vorbis_codebooks";
constexpr char kUsage[] =
    "usage: quill_vorbis_codebooks <output.inc>\n"
    "Writes the Vorbis decoder's table of codebooks, collected from the reference encoder.\n";

} // namespace

int main(int argc, char** argv) {
  // A negative code means the arguments are fine and the run goes on.
  if (const int code = tools::HandleUsage(argc, argv, 1, kUsage); code >= 0) {
    return code;
  }
  tools::VorbisCodebookCollection collection;
  std::string error;
  if (!tools::CollectVorbisCodebooks(collection, error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 1;
  }
  const std::string text = tools::FormatVorbisCodebookTable(collection);
  // The size comes from the string, so no terminating NUL reaches the output.
  if (!tools::WriteToolOutput(kTool, argv[1],
                              std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
    return 1;
  }
  // Starts at 0, so an empty collection would report a longest book of 0 bytes.
  size_t longest = 0;
  for (const auto& book : collection.books) {
    longest = book.size() > longest ? book.size() : longest;
  }
  std::printf("%zu codebooks from %u set-ups, longest %zu bytes\n", collection.books.size(),
              collection.setupsSeen, longest);
  return 0;
}
