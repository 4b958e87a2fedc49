// The page-list text of combine and split requests: a sequence of units
// "path##password##n,n,...,##;", each naming one document, the password that opens it (empty
// when none) and the page numbers to take from it, in order.
//
// No escape exists in the text, so the parser relies on its shape: a unit ends at the first
// "##" that is followed by nothing but digits and commas and then "##;", and the part before
// it must hold exactly one "##", which separates the path from the password. A path or a
// password may therefore hold single "#" and ";" characters, but not "##", and a path may not
// end with "#": such texts are refused as ambiguous rather than guessed at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pdfcore {

struct PageListUnit {
  std::wstring path;
  std::wstring password;
  // One-based page numbers as written; numbers too large for an int become INT_MAX, so the
  // range check of the document refuses them.
  std::vector<int> pages;
};

// True when the whole text is a non-empty sequence of well-formed units.
bool ParsePageList(std::wstring_view text, std::vector<PageListUnit>* units);

}  // namespace pdfcore
