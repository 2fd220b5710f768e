#include "workbook/package/ooxml_escape.hpp"

namespace brondale {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether an escape "_xHHHH_" starts at `pos`.
bool EscapeAt(std::string_view text, size_t pos) {
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') return false;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    if (!IsHex(text[i])) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string DecodeOoxmlEscapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    if (EscapeAt(text, pos)) {
      AppendUtf8(out, static_cast<unsigned>(std::stoul(std::string(text.substr(pos + 2, 4)), nullptr, 16)));
      pos += 7;
    } else {
      out.push_back(text[pos++]);
    }
  }
  return out;
}

std::string ProtectLiteralEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 7);
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (EscapeAt(text, pos)) out += "_x005F";
    out.push_back(text[pos]);
  }
  return out;
}

}  // namespace brondale
