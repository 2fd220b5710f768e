// Writing XML text, and reading and changing the attributes of a start tag as
// it stands in a part, so that a rewrite keeps everything it does not change.
// Internal to the workbook component.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace brondale {

// Appends `text` with "&", "<" and ">" escaped, and '"' too in an attribute.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute = false);

// Appends a cell text as a package writes it: characters XML cannot hold
// (control characters, and CR, which XML would turn into LF) as "_xHHHH_"
// escapes, a literal "_xHHHH_" protected, then XML-escaped.
void AppendCellText(std::string& out, std::string_view text);

// The attributes of the start tag `tag` ("<row r=\"1\" ht=\"20\">") as they
// stand, from after the element's name to before its ">" or "/>", without
// those named in `drop`. Leading blanks are kept, so the result can follow
// an element name directly.
std::string TagAttributes(std::string_view tag, std::initializer_list<std::string_view> drop = {});

// The value of attribute `name` of the start tag `tag`, as written between
// its quotes (entities not decoded); nullopt when the tag has none.
std::optional<std::string_view> AttributeValue(std::string_view tag, std::string_view name);

// `tag` with attribute `name` given `value` (escaped here): replaced where
// it stands, or added after the element's name.
std::string WithAttribute(std::string_view tag, std::string_view name, std::string_view value);

// Finds the first start tag of element `name` (any namespace prefix) in
// `xml` from `from`: its [begin, end), or begin == npos.
struct TagSpan {
  size_t begin = std::string_view::npos;
  size_t end = std::string_view::npos;
};
TagSpan FindStartTag(std::string_view xml, std::string_view name, size_t from = 0);

}  // namespace brondale
