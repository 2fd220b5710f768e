// The package a workbook was read from, kept for its save: the file's bytes
// and directory, and where the parts that a save may rewrite lie.
// Internal to the workbook component.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "workbook/package/zip_archive.hpp"

namespace brondale {

// A worksheet part around its cell data, as read.
struct SheetXml {
  size_t entry = 0;     // index in PackageSource::entries
  std::string head;     // up to and including the cell data's start tag
  std::string tail;     // from the cell data's end tag to the end
  std::string prefix;   // the elements' namespace prefix with its ":", usually ""
};

struct PackageSource {
  std::string path;                  // the file, as the file system named it, for messages
  std::string bytes;                 // the whole file as read
  uint64_t inflated = 0;             // bytes its parts inflated to so far (bounded)
  std::vector<ZipEntry> entries;     // in the file's order
  std::vector<SheetXml> sheets;      // one per worksheet of the model, in its order
  std::optional<size_t> shared_strings;
  // For each item of the shared-string table, whether it is plain text (no
  // runs of formatting, no phonetic guide), so a new cell of that text may
  // name it.
  std::vector<bool> plain_shared_strings;
  std::optional<size_t> calc_chain;
  std::optional<size_t> content_types;
  std::optional<size_t> workbook_relationships;
  std::string calc_chain_part;       // its name, as relationships and content types give it
};

}  // namespace brondale
