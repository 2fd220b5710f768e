#include "workbook/package/xml_text.hpp"

#include <cstdio>

#include "workbook/package/ooxml_escape.hpp"

namespace brondale {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsName(char c) { return IsBlank(c) || c == '>' || c == '/' || c == '='; }

// One attribute of a start tag: its whole text with the blanks before it,
// and its name.
struct AttributeSpan {
  size_t begin;
  size_t end;
  std::string_view name;
};

// Calls `visit` for each attribute of `tag`; gives where the attributes end.
template <typename Visit>
size_t ForEachAttribute(std::string_view tag, Visit visit) {
  size_t pos = 1;
  while (pos < tag.size() && !EndsName(tag[pos])) ++pos;
  while (pos < tag.size()) {
    const size_t begin = pos;
    while (pos < tag.size() && IsBlank(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] == '>' || tag[pos] == '/') return begin;
    const size_t name_begin = pos;
    while (pos < tag.size() && !EndsName(tag[pos])) ++pos;
    const std::string_view name = tag.substr(name_begin, pos - name_begin);
    while (pos < tag.size() && (IsBlank(tag[pos]) || tag[pos] == '=')) ++pos;
    if (pos >= tag.size()) return begin;
    const char quote = tag[pos];
    const size_t close = tag.find(quote, pos + 1);
    if (close == std::string_view::npos) return begin;
    pos = close + 1;
    visit(AttributeSpan{begin, pos, name});
  }
  return pos;
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* entity = nullptr;
    if (c == '&') entity = "&amp;";
    if (c == '<') entity = "&lt;";
    if (c == '>') entity = "&gt;";
    if (attribute && c == '"') entity = "&quot;";
    if (attribute && c == '\n') entity = "&#10;";
    if (attribute && c == '\t') entity = "&#9;";
    if (entity == nullptr) continue;
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void AppendCellText(std::string& out, std::string_view text) {
  bool plain = true;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\t') || c == '_') {
      plain = false;
      break;
    }
  }
  if (plain) {
    AppendXmlEscaped(out, text);
    return;
  }
  std::string encoded;
  for (char c : ProtectLiteralEscapes(text)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n' && c != '\t') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "_x%04X_", u);
      encoded += escape;
    } else {
      encoded += c;
    }
  }
  AppendXmlEscaped(out, encoded);
}

std::string TagAttributes(std::string_view tag, std::initializer_list<std::string_view> drop) {
  std::string kept;
  ForEachAttribute(tag, [&](const AttributeSpan& span) {
    for (std::string_view name : drop) {
      if (span.name == name) return;
    }
    kept.append(tag.substr(span.begin, span.end - span.begin));
  });
  return kept;
}

std::optional<std::string_view> AttributeValue(std::string_view tag, std::string_view name) {
  std::optional<std::string_view> value;
  ForEachAttribute(tag, [&](const AttributeSpan& span) {
    if (value || span.name != name) return;
    // The span ends with the closing quote; the value starts after the opening one.
    const std::string_view text = tag.substr(span.begin, span.end - span.begin);
    const size_t open = text.find(text.back());
    value = text.substr(open + 1, text.size() - open - 2);
  });
  return value;
}

std::string WithAttribute(std::string_view tag, std::string_view name, std::string_view value) {
  std::string replacement = " ";
  replacement.append(name);
  replacement += "=\"";
  AppendXmlEscaped(replacement, value, true);
  replacement += '"';
  size_t name_end = 1;
  while (name_end < tag.size() && !EndsName(tag[name_end])) ++name_end;
  std::string result;
  bool replaced = false;
  ForEachAttribute(tag, [&](const AttributeSpan& span) {
    if (replaced || span.name != name) return;
    result.append(tag.substr(0, span.begin));
    result.append(replacement);
    result.append(tag.substr(span.end));
    replaced = true;
  });
  if (replaced) return result;
  result.append(tag.substr(0, name_end));
  result.append(replacement);
  result.append(tag.substr(name_end));
  return result;
}

TagSpan FindStartTag(std::string_view xml, std::string_view name, size_t from) {
  for (size_t pos = xml.find(name, from); pos != std::string_view::npos; pos = xml.find(name, pos + 1)) {
    const size_t after = pos + name.size();
    if (after >= xml.size() || !EndsName(xml[after]) || xml[after] == '=') continue;
    // Back over a namespace prefix to the "<".
    size_t open = pos;
    if (open > 0 && xml[open - 1] == ':') {
      --open;
      while (open > 0 && !EndsName(xml[open - 1]) && xml[open - 1] != '<') --open;
    }
    if (open == 0 || xml[open - 1] != '<') continue;
    const size_t close = xml.find('>', after);
    if (close == std::string_view::npos) return {};
    return {open - 1, close + 1};
  }
  return {};
}

}  // namespace brondale
