// Writes the decoder's static table of packed codebooks: quill_vorbis_codebooks <file.inc>.
// The books are those of the reference encoder's set-ups over its quality range.
#include <cstdio>
#include <string>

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
  FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    std::fprintf(stderr, "quill_vorbis_codebooks: cannot write %s\n", argv[1]);
    if (file != nullptr) {
      std::fclose(file);
    }
    return 1;
  }
  std::fclose(file);
  size_t longest = 0;
  for (const auto& book : collection.books) {
    longest = book.size() > longest ? book.size() : longest;
  }
  std::printf("%zu codebooks from %u set-ups, longest %zu bytes\n", collection.books.size(),
              collection.setupsSeen, longest);
  return 0;
}
