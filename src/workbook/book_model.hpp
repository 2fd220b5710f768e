// The in-memory workbook: sheets of cells, their texts and formulas.
// Internal to the workbook component; rows and columns here count from 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/cell_value.hpp"
#include "workbook/string_pool.hpp"

namespace brondale {

// A worksheet's size, as spreadsheet packages define it.
inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxCols = 16384;

// A value that is not a formula: the content of a constant cell, a formula's
// last result, or a cell of a copied block. kind is never kFormula.
struct Value {
  CellKind kind = CellKind::kEmpty;
  uint8_t code = 0;        // kBoolean: 0 or 1; kError: an ErrorCode
  uint32_t string_id = 0;  // kText: id in the workbook's StringPool
  double number = 0;       // kNumber
};

struct ParsedFormula;

// A formula stays in its sheet's list when its cell is set to something else;
// it is current while the slot at (row, col) still names it.
struct Formula {
  uint32_t text_id;  // the formula's text as read or entered, without "="
  Value result;      // its last result
  std::shared_ptr<const ParsedFormula> parsed;  // once entered or recomputed
  uint32_t row = 0;  // where it was put
  uint16_t col = 0;
};

// One stored cell: 16 bytes. Empty cells are not stored.
struct CellSlot {
  uint16_t col;
  CellKind kind;
  uint8_t code;     // kBoolean: 0 or 1; kError: an ErrorCode
  uint32_t id;      // kText: string id; kFormula: index in Sheet::formulas
  double number;    // kNumber
};
static_assert(sizeof(CellSlot) == 16);

// A block in 1-based coordinates, first row and column not beyond the last.
struct Block {
  int32_t first_row = 1;
  int32_t first_col = 1;
  int32_t last_row = 1;
  int32_t last_col = 1;
  int32_t rows() const { return last_row - first_row + 1; }
  int32_t cols() const { return last_col - first_col + 1; }
};

class Sheet {
 public:
  using Row = std::vector<CellSlot>;  // sorted by column
  // Sorted by row number. A vector rather than a tree: lookups and walks stay
  // in cache, and rows arrive in order when a file is read.
  using Rows = std::vector<std::pair<uint32_t, Row>>;

  explicit Sheet(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const Rows& rows() const { return rows_; }
  std::vector<Formula>& formulas() { return formulas_; }
  const std::vector<Formula>& formulas() const { return formulas_; }
  Block& selection() { return selection_; }

  // The first stored row at or after `row`.
  Rows::const_iterator LowerBound(uint32_t row) const;

  // The cell at (row, col), or nullptr when it is empty.
  const CellSlot* Find(uint32_t row, uint16_t col) const;
  // The slot for (row, col), created when missing; its content is the caller's to set.
  // Appending in row-major order, as a file is read, costs no search.
  CellSlot& Put(uint32_t row, uint16_t col);
  void Erase(uint32_t row, uint16_t col);
  // Gives back the spare capacity that growing rows left behind.
  void Compact();

 private:
  std::string name_;
  Rows rows_;
  std::vector<Formula> formulas_;
  Block selection_;
};

// The document's own properties, as a spreadsheet application shows them.
struct DocumentProperties {
  std::string title, subject, author, manager, company, category, keywords, comments, status,
      hyperlink_base;
  int64_t created = 0;  // seconds since 1970, UTC; 0 when unknown
};

// A name the workbook defines (a range, a constant or a formula by name).
struct DefinedName {
  std::string name;
  int32_t sheet = -1;  // 0-based sheet it belongs to, or -1 for the whole workbook
};

struct Book {
  std::vector<Sheet> sheets;
  std::vector<DefinedName> defined_names;
  DocumentProperties properties;
  // Serial numbers count days from 1904-01-01 (day 0), not 1900-01-00.
  bool date1904 = false;
  StringPool strings;
  // What the loaded file held that a save cannot write (names for messages),
  // in the order first met, each once.
  std::vector<std::string> not_carried;

  void NoteNotCarried(std::string_view what);
};

// The value a cell shows: its constant, or its formula's last result.
Value ShownValue(const Sheet& sheet, const CellSlot& slot);

}  // namespace brondale
