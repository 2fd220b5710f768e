// Writing a worksheet part from a sheet of the model, around the XML its
// file held outside the cell data. Internal to the workbook component.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/model/book_model.hpp"
#include "workbook/package/package_source.hpp"

namespace brondale {

// Where the texts of rewritten sheets go: those of the shared-string table
// keep their places, a new text that the table holds as a plain item names
// that item, other new ones join its end, each once. Without a table, texts
// are written into their cells.
class SharedStringsOut {
 public:
  SharedStringsOut(const Book& book, const PackageSource& source)
      : book_(book), source_(source), has_table_(source.shared_strings.has_value()) {}

  bool has_table() const { return has_table_; }
  // The table index of the text with string id `id`.
  uint32_t IndexOf(uint32_t id);
  // The texts to append to the table, in order.
  const std::vector<std::string_view>& added() const { return added_; }

 private:
  // The plain item of the table that holds `text`, if any.
  std::optional<uint32_t> FindPlainItem(std::string_view text);

  const Book& book_;
  const PackageSource& source_;
  bool has_table_;
  int scans_ = 0;
  bool table_indexed_ = false;
  std::unordered_map<std::string_view, uint32_t> table_index_;  // plain items, once indexed
  std::unordered_map<std::string_view, uint32_t> added_index_;  // texts this save appends
  std::vector<std::string_view> added_;
};

// The worksheet part for `sheet`: `kept`'s head with its dimension brought up
// to date, the cell data from the model (each row's attributes, each cell's
// format, value and formula), and `kept`'s tail.
std::string WriteWorksheet(const Book& book, const Sheet& sheet, const SheetXml& kept, SharedStringsOut& strings);

// The number as a package stores it: the shortest spelling that reads back
// to the same double.
void AppendNumber(std::string& out, double number);

}  // namespace brondale
