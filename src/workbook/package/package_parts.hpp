// Finding a package's parts: by relationship, by content type, and by name
// without regard to case, as packages are defined.
// Internal to the workbook component.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/package/zip_archive.hpp"

namespace brondale {

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // a part name for internal targets, as written for external ones
  bool external = false;
};

// "xl/" for "xl/workbook.xml".
std::string FolderOf(std::string_view part);
// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml"; "_rels/.rels" for "".
std::string RelationshipsPartOf(std::string_view part);
// The part a relationship target names, seen from a part in `folder`.
std::string ResolveTarget(std::string_view folder, std::string_view target);
// Whether a relationship or content type ends with `suffix` ("/worksheet").
bool TypeEndsWith(std::string_view type, std::string_view suffix);

class PackageParts {
 public:
  explicit PackageParts(const std::vector<ZipEntry>& entries);

  // The entry of `part` (no leading "/"), found without regard to case.
  std::optional<size_t> Find(std::string_view part) const;
  const ZipEntry& entry(size_t index) const { return entries_[index]; }

  // The content type of `part` from [Content_Types].xml, "" when none.
  std::string ContentType(std::string_view part) const;
  // The first part whose content type ends with `suffix`, by its Override.
  std::optional<std::string> PartOfType(std::string_view suffix) const;

  // Reads [Content_Types].xml from `xml`.
  void ReadContentTypes(std::string_view xml);

 private:
  const std::vector<ZipEntry>& entries_;
  std::unordered_map<std::string, size_t> by_name_;  // lower-case name
  std::unordered_map<std::string, std::string> defaults_;   // lower-case extension -> type
  std::vector<std::pair<std::string, std::string>> overrides_;  // lower-case part -> type
};

// The relationships in a .rels part, their targets resolved from `source_folder`.
std::vector<Relationship> ReadRelationships(std::string_view xml, std::string_view source_folder);

std::string LowerCase(std::string_view text);

}  // namespace brondale
