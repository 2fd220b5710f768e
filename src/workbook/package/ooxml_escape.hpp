// The "_xHHHH_" escapes that spreadsheet packages use for characters XML
// cannot hold (control characters) and for a literal "_x" that would
// otherwise read as one.
#pragma once

#include <string>
#include <string_view>

namespace brondale {

// "a_x0001_b" becomes "a\x01b"; "_x005F_x0041_" becomes "_x0041_".
std::string DecodeOoxmlEscapes(std::string_view text);

// Escapes the "_" of every "_xHHHH_" already in `text`, so that a reader
// decoding escapes gives `text` back. The writer escapes control characters
// itself; this covers the underscores it leaves alone.
std::string ProtectLiteralEscapes(std::string_view text);

}  // namespace brondale
