#include "workbook/package/xml_scan.hpp"

namespace brondale {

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
