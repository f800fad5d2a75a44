// Writes the decoder's static table of packed codebooks: quill_vorbis_codebooks <file.inc>.
// The books are those of the reference encoder's set-ups over its quality range.
#include <cstdio>
#include <span>
#include <string>

#include "platform/system/File.h"
#include "tools/vorbis/VorbisCodebookCollector.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quill_vorbis_codebooks <output.inc>\n");
    return 2;
  }
  tools::VorbisCodebookCollection collection;
  std::string error;
  if (!tools::CollectVorbisCodebooks(collection, error)) {
    std::fprintf(stderr, "quill_vorbis_codebooks: %s\n", error.c_str());
    return 1;
  }
  const std::string text = tools::FormatVorbisCodebookTable(collection);
  if (!plat::WriteWholeFile(argv[1], std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
    std::fprintf(stderr, "quill_vorbis_codebooks: cannot write %s\n", argv[1]);
    return 1;
  }
  size_t longest = 0;
  for (const auto& book : collection.books) {
    longest = book.size() > longest ? book.size() : longest;
  }
  std::printf("%zu codebooks from %u set-ups, longest %zu bytes\n", collection.books.size(),
              collection.setupsSeen, longest);
  return 0;
}
