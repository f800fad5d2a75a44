// Seeds of fuzz_credits_text: credits as the screen reads them: paragraphs with empty
// runs, a block of two pictures parted by another line, a block left open, numbers that
// are not numbers, CRLF line ends, and a line longer than 63 characters.
#include "fuzz/support/SeedSet.h"

#include <string>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.Add("paragraphs", std::string_view("Quillmere!\nA game by\n\n\nMusic\nAnna\nBo\n"));
  seeds.Add("two-pictures",
            std::string_view("Art\n[IMG]\n256\n128\na.png\n--\n64\n64\nb.png\n[/IMG]\nEnd\n"));
  seeds.Add("open-block", std::string_view("[IMG]\n100\n50\na.png\nmore\n30\n"));
  seeds.Add("not-numbers", std::string_view("[IMG]\nwide\n-7px\nc.png\n[/IMG]\n"));
  seeds.Add("crlf", std::string_view("Head\r\nline\r\n\r\nNext\r\n"));
  seeds.Add("long-line", std::string(90, 'w') + "\nafter\n");
}
