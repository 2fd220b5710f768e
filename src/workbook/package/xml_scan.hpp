// A thin layer over orcus's SAX parser for the package parts we read: every
// element arrives with its attributes gathered and where its tag lies in the
// text, namespace prefixes kept apart from the names.
// Internal to the workbook component.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orcus/parser_base.hpp>
#include <orcus/sax_parser.hpp>

namespace brondale {

// Why a part's XML could not be read, in words a person can act on, to
// follow the part's name ("is damaged: <row> is never closed").
struct XmlFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct XmlAttributes {
  // Slots are reused from element to element; the first `count` are current.
  // A value lies in the XML text unless the parser decoded it (entities,
  // character references): then it is the slot's copy.
  struct Item {
    std::string_view name;
    std::string_view value;
    std::string copy;
    bool copied = false;
    std::string_view Value() const { return copied ? std::string_view(copy) : value; }
  };
  std::vector<Item> items;
  size_t count = 0;
  // The element's namespace prefix ("x" for <x:row>, "" without one) and
  // where its start tag lies in the text: [begin, end).
  std::string_view prefix;
  size_t begin = 0;
  size_t end = 0;

  // The attribute's value, or `fallback` when the element does not have it.
  std::string_view Get(std::string_view name, std::string_view fallback = {}) const {
    for (size_t i = 0; i < count; ++i) {
      if (items[i].name == name) return items[i].Value();
    }
    return fallback;
  }
  bool Has(std::string_view name) const {
    for (size_t i = 0; i < count; ++i) {
      if (items[i].name == name) return true;
    }
    return false;
  }
};

// XML turns every CR LF and lone CR of character data into LF before an
// application sees it.
inline void NormalizeLineEnds(std::string& text) {
  if (text.find('\r') == std::string::npos) return;
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[out++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

// Throws XmlFault when the text declares a document type before its root
// element: package parts never do, and entities are never expanded here.
void RefuseDocumentType(std::string_view xml);

// Throws XmlFault for a character reference ("&#...;") that is malformed or
// names no character XML allows (&#x110000;, &#0;), which the XML library
// would stop the process at rather than report, and for an entity other
// than the five XML defines (&nbsp;), which it would pass on as text.
void RefuseBadCharacterReferences(std::string_view xml);

// Throws XmlFault for a control byte XML does not allow (NUL, 0x01 to 0x1F
// but tab, line feed and carriage return): the XML library would read such
// a part past its end.
void RefuseControlCharacters(std::string_view xml);

// Throws XmlFault for a tag, a quoted value, a comment, a CDATA section or
// an instruction that the part ends inside of, and for a '<' inside a tag:
// the XML library would read past the part's end looking for its close.
void RefuseUnclosedMarkup(std::string_view xml);

// Runs `handler` over `xml`. The handler offers
//   void Open(std::string_view name, const XmlAttributes& attributes);
//   void Close(std::string_view name);          // or Close(name, begin): where the end tag starts
//   void Text(std::string_view text);           // character data, entities decoded, line ends as LF
// Throws XmlFault for a document type declaration, a bad character
// reference or malformed XML.
template <typename Handler>
void ScanXml(std::string_view xml, Handler& handler) {
  RefuseDocumentType(xml);
  RefuseControlCharacters(xml);
  RefuseUnclosedMarkup(xml);
  RefuseBadCharacterReferences(xml);
  struct Adapter {
    Handler& handler;
    XmlAttributes attributes;
    std::vector<std::string_view> open;  // names point into the XML text
    std::string text;
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
    void attribute(const orcus::sax::parser_attribute& attr) {
      if (attributes.count == attributes.items.size()) attributes.items.emplace_back();
      XmlAttributes::Item& item = attributes.items[attributes.count++];
      item.name = attr.name;
      item.copied = attr.transient;
      if (attr.transient) {
        item.copy.assign(attr.value);
      } else {
        item.value = attr.value;
      }
    }
    void start_element(const orcus::sax::parser_element& element) {
      open.push_back(element.name);
      attributes.prefix = element.ns;
      attributes.begin = static_cast<size_t>(element.begin_pos);
      attributes.end = static_cast<size_t>(element.end_pos);
      handler.Open(element.name, attributes);
      attributes.count = 0;
    }
    void end_element(const orcus::sax::parser_element& element) {
      // The parser does not match closing tags to opening ones; a damaged
      // part must not pass for a well-formed one.
      if (open.empty() || open.back() != element.name) {
        throw XmlFault("is damaged: </" + std::string(element.name) + "> closes " +
                       (open.empty() ? std::string("nothing") : "<" + std::string(open.back()) + ">"));
      }
      open.pop_back();
      if constexpr (requires { handler.Close(element.name, size_t{}); }) {
        handler.Close(element.name, static_cast<size_t>(element.begin_pos));
      } else {
        handler.Close(element.name);
      }
    }
    void characters(std::string_view chars, bool) {
      if (chars.find('\r') == std::string_view::npos) {
        handler.Text(chars);
        return;
      }
      text.assign(chars);
      NormalizeLineEnds(text);
      handler.Text(text);
    }
  };
  Adapter adapter{handler, {}, {}, {}};
  try {
    orcus::sax_parser<Adapter> parser(xml.data(), xml.size(), adapter);
    parser.parse();
  } catch (const orcus::parse_error& e) {
    throw XmlFault("is damaged: it is not well-formed XML (at byte " + std::to_string(e.offset()) + ")");
  }
  if (!adapter.open.empty()) {
    throw XmlFault("is damaged: <" + std::string(adapter.open.back()) + "> is never closed");
  }
}

}  // namespace brondale
