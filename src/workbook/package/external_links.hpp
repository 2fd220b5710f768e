// Reads an external link part (xl/externalLinks/externalLinkN.xml): the
// other workbook's sheet names and the values of its cells that the package
// keeps. The part is only read: a save copies it as stored. Internal to the
// workbook component.
#pragma once

#include <string_view>

#include "workbook/model/book_model.hpp"

namespace brondale {

// The other workbook `xml` describes, without its target (the part's
// relationships name the file). A link that holds no workbook (a DDE or OLE
// link) gives one without sheets. Throws XmlFault, to be prefixed with the
// part's name, when the XML is malformed or a cell's address cannot be read.
ExternalBook ReadExternalLinkPart(std::string_view xml);

}  // namespace brondale
