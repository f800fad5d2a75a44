#pragma once
// A bank's name without its extension: the text before the last '.' of the path's last
// element. Callers pass paths whose folders may hold dots ("../Banks/X.bnk", "v1.2/X"),
// and a name like "Music.v2.bnk" names the file "Music.v2.bnk"; a name whose last
// element has no dot stays whole. For the game's own names (no dot but the extension's)
// this is the text before the first '.'.

#include <string_view>

template <class Char> std::basic_string_view<Char> SndBankNameStem(std::basic_string_view<Char> name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    const Char c = name[i - 1];
    if (c == Char('.')) {
      return name.substr(0, i - 1);
    }
    if (c == Char('/') || c == Char('\\')) {
      break;
    }
  }
  return name;
}
