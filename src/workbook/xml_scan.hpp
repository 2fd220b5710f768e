// A thin layer over orcus's SAX parser for the package parts we read: every
// element arrives with its attributes gathered, namespaces prefixes dropped.
// Internal to the workbook component.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orcus/sax_parser.hpp>

namespace brondale {

struct XmlAttributes {
  // Slots are reused from element to element; the first `count` are current.
  std::vector<std::pair<std::string_view, std::string>> items;
  size_t count = 0;

  // The attribute's value, or `fallback` when the element does not have it.
  std::string_view Get(std::string_view name, std::string_view fallback = {}) const {
    for (size_t i = 0; i < count; ++i) {
      if (items[i].first == name) return items[i].second;
    }
    return fallback;
  }
  bool Has(std::string_view name) const {
    for (size_t i = 0; i < count; ++i) {
      if (items[i].first == name) return true;
    }
    return false;
  }
};

// Runs `handler` over `xml`. The handler offers
//   void Open(std::string_view name, const XmlAttributes& attributes);
//   void Close(std::string_view name);
//   void Text(std::string_view text);   // character data, entities decoded
// Throws std::exception (orcus's or std::runtime_error) for malformed XML.
template <typename Handler>
void ScanXml(std::string_view xml, Handler& handler) {
  struct Adapter {
    Handler& handler;
    XmlAttributes attributes;
    std::vector<std::string_view> open;  // names point into the XML text
    void doctype(const orcus::sax::doctype_declaration&) {}
    void start_declaration(std::string_view) {}
    void end_declaration(std::string_view) {}
    void attribute(const orcus::sax::parser_attribute& attr) {
      if (attributes.count < attributes.items.size()) {
        attributes.items[attributes.count].first = attr.name;
        attributes.items[attributes.count].second.assign(attr.value);
      } else {
        attributes.items.emplace_back(attr.name, std::string(attr.value));
      }
      ++attributes.count;
    }
    void start_element(const orcus::sax::parser_element& element) {
      open.push_back(element.name);
      handler.Open(element.name, attributes);
      attributes.count = 0;
    }
    void end_element(const orcus::sax::parser_element& element) {
      // The parser does not match closing tags to opening ones; a damaged
      // part must not pass for a well-formed one.
      if (open.empty() || open.back() != element.name) {
        throw std::runtime_error("malformed XML: </" + std::string(element.name) + "> closes " +
                                 (open.empty() ? std::string("nothing") : "<" + std::string(open.back()) + ">"));
      }
      open.pop_back();
      handler.Close(element.name);
    }
    void characters(std::string_view text, bool) { handler.Text(text); }
  };
  Adapter adapter{handler, {}, {}};
  orcus::sax_parser<Adapter> parser(xml.data(), xml.size(), adapter);
  parser.parse();
  if (!adapter.open.empty()) {
    throw std::runtime_error("malformed XML: <" + std::string(adapter.open.back()) + "> is never closed");
  }
}

}  // namespace brondale
