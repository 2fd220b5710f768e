#include "workbook/package/xml_scan.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "workbook/text/utf8_text.hpp"

namespace brondale {
namespace {

bool IsXmlCharacter(uint64_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference starting at xml[at] ("&#38;", "&#x26;"), checked: its
// digits, its ';' and the character it names.
void CheckCharacterReference(std::string_view xml, size_t at) {
  size_t pos = at + 2;
  const bool hex = pos < xml.size() && xml[pos] == 'x';
  if (hex) ++pos;
  const size_t digits_start = pos;
  uint64_t value = 0;
  while (pos < xml.size() && pos - digits_start < 16) {
    const char c = xml[pos];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > 0x10FFFF) value = 0x110000;  // past every character; no overflow
    ++pos;
  }
  const bool closed = pos < xml.size() && xml[pos] == ';';
  if (pos > digits_start && closed && IsXmlCharacter(value)) return;
  // Shown up to its ';' when one follows closely ("&#-1;").
  const size_t semicolon = xml.substr(at, 24).find(';');
  const size_t end = semicolon != std::string_view::npos ? at + semicolon + 1 : pos;
  const std::string written = QuotedExcerpt(xml.substr(at, end - at), 24);
  if (pos == digits_start || !closed) {
    throw XmlFault("is damaged: the character reference " + written + " at byte " + std::to_string(at) +
                   " is not written as &#digits; or &#xhex;");
  }
  throw XmlFault("is damaged: the character reference " + written + " at byte " + std::to_string(at) +
                 " names no character XML allows");
}

// The entity starting at xml[at]: one of the five XML defines; a part
// declares no others (it has no document type).
void CheckEntity(std::string_view xml, size_t at) {
  static constexpr std::string_view kDefined[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (std::string_view entity : kDefined) {
    if (xml.substr(at, entity.size()) == entity) return;
  }
  const size_t semicolon = xml.substr(at, 24).find(';');
  const std::string written =
      QuotedExcerpt(xml.substr(at, semicolon != std::string_view::npos ? semicolon + 1 : 12), 24);
  throw XmlFault("is damaged: " + written + " at byte " + std::to_string(at) +
                 " is no entity XML defines (a '&' in a text is written &amp;)");
}

}  // namespace

void RefuseControlCharacters(std::string_view xml) {
  // A table of the bytes XML forbids: below 0x20 but tab, line feed and
  // carriage return.
  static constexpr auto kForbidden = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = c != '\t' && c != '\n' && c != '\r';
    return table;
  }();
  const auto check = [&](size_t at) {
    const auto byte = static_cast<unsigned char>(xml[at]);
    if (!kForbidden[byte]) return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    throw XmlFault(std::string("is damaged: it holds the control byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF] +
                   " at byte " + std::to_string(at) + ", which XML does not allow");
  };
  // Eight bytes at a time: (word - 0x20 in each byte) & ~word has the high
  // bit of some byte set exactly when some byte is below 0x20, so only the
  // words holding one (line ends, mostly) are looked at byte by byte. Every
  // part read passes here; this is five times as fast as a byte at a time.
  constexpr uint64_t kEachByte = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  size_t at = 0;
  for (; at + 8 <= xml.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, xml.data() + at, sizeof word);
    if (((word - 0x20 * kEachByte) & ~word & kHighBits) == 0) continue;
    for (size_t i = at; i < at + 8; ++i) check(i);
  }
  for (; at < xml.size(); ++at) check(at);
}

void RefuseUnclosedMarkup(std::string_view xml) {
  const auto fault = [](const std::string& what, size_t at) {
    throw XmlFault("is damaged: " + what + " at byte " + std::to_string(at) + " is never closed");
  };
  const auto skip_to = [&](size_t from, std::string_view end, const char* what) {
    const size_t found = xml.find(end, from);
    if (found == std::string_view::npos) fault(what, from);
    return found + end.size();
  };
  size_t pos = xml.find('<');
  while (pos != std::string_view::npos) {
    const std::string_view rest = xml.substr(pos);
    if (rest.substr(0, 4) == "<!--") {
      pos = skip_to(pos + 4, "-->", "the comment");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      pos = skip_to(pos + 9, "]]>", "the CDATA section");
    } else if (rest.substr(0, 2) == "<?") {
      pos = skip_to(pos + 2, "?>", "the instruction");
    } else {
      // A tag: up to its '>', which may stand inside a quoted value.
      char quote = 0;
      size_t at = pos + 1;
      for (; at < xml.size(); ++at) {
        const char c = xml[at];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        } else if (c == '<') {
          throw XmlFault("is damaged: the tag at byte " + std::to_string(pos) + " holds a '<'");
        }
      }
      if (at == xml.size()) fault(quote != 0 ? "a quoted value of the tag" : "the tag", pos);
      pos = at + 1;
    }
    pos = xml.find('<', pos);
  }
}

void RefuseBadCharacterReferences(std::string_view xml) {
  const char* const begin = xml.data();
  const char* const end = begin + xml.size();
  for (const char* p = begin; p < end;) {
    const void* found = std::memchr(p, '&', static_cast<size_t>(end - p));
    if (found == nullptr) return;
    const auto at = static_cast<size_t>(static_cast<const char*>(found) - begin);
    if (at + 1 < xml.size() && xml[at + 1] == '#') {
      CheckCharacterReference(xml, at);
    } else {
      CheckEntity(xml, at);
    }
    p = begin + at + 1;
  }
}

void RefuseDocumentType(std::string_view xml) {
  // Only the prolog can declare a document type: stop at the root element.
  for (size_t pos = xml.find('<'); pos != std::string_view::npos && pos + 1 < xml.size();
       pos = xml.find('<', pos + 1)) {
    // An instruction or a comment may hold a "<" of its own: skip it whole.
    if (xml[pos + 1] == '?') {
      pos = xml.find("?>", pos);
      if (pos == std::string_view::npos) return;
      continue;
    }
    if (xml.substr(pos, 4) == "<!--") {
      pos = xml.find("-->", pos);
      if (pos == std::string_view::npos) return;
      continue;
    }
    if (xml.substr(pos, 9) == "<!DOCTYPE") {
      throw XmlFault("holds a document type declaration, which workbook parts never do");
    }
    return;
  }
}

}  // namespace brondale
