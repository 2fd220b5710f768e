// The function table (gathered from the family files functions_*.cpp), its
// lookup by name, and the helpers that read arguments as spreadsheet
// applications do.
#include "workbook/formula/formula_functions.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "workbook/formula/functions_support.hpp"

namespace brondale {
namespace {

// Function names are short ASCII; a longer name is no function of ours.
constexpr size_t kMaxNameLength = 64;

std::vector<const FunctionInfo*> BuildTable() {
  std::vector<const FunctionInfo*> table;
  for (const auto family : {MathFunctions(), StatisticsFunctions(), ConditionalFunctions(), LogicFunctions(),
                            InformationFunctions(), LookupFunctions(), ReferenceFunctions(), TextFunctions(),
                            TextFormatFunctions(), DateFunctions(), FinanceFunctions()}) {
    for (const FunctionInfo& spec : family) table.push_back(&spec);
  }
  std::sort(table.begin(), table.end(),
            [](const FunctionInfo* a, const FunctionInfo* b) { return a->name < b->name; });
  return table;
}

const std::vector<const FunctionInfo*>& Table() {
  static const std::vector<const FunctionInfo*> table = BuildTable();
  return table;
}

}  // namespace

const FunctionInfo* FindFunction(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return nullptr;
  std::array<char, kMaxNameLength> buffer;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    buffer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const std::string_view upper(buffer.data(), name.size());
  const auto& table = Table();
  const auto it = std::lower_bound(table.begin(), table.end(), upper,
                                   [](const FunctionInfo* spec, std::string_view n) { return spec->name < n; });
  return it != table.end() && (*it)->name == upper ? *it : nullptr;
}

EvalValue ToScalar(const EvalValue& value, EvalContext& context) {
  switch (value.type) {
    case EvalValue::Type::kRange: {
      const RangeRef& r = value.range;
      if (r.IsCell()) return context.CellValue(r.sheet, r.first_row, r.first_col);
      // Implicit intersection: the cell of a one-column range on the
      // formula's row, of a one-row range in the formula's column, whatever
      // the sheets.
      if (r.first_col == r.last_col) {
        const int32_t row = context.FormulaRow();
        if (row >= r.first_row && row <= r.last_row) return context.CellValue(r.sheet, row, r.first_col);
      } else if (r.first_row == r.last_row) {
        const int32_t col = context.FormulaCol();
        if (col >= r.first_col && col <= r.last_col) return context.CellValue(r.sheet, r.first_row, col);
      }
      return EvalValue::Error(ErrorCode::kValue);
    }
    case EvalValue::Type::kArray:
      if (!value.array || value.array->cells.empty()) return EvalValue::Error(ErrorCode::kValue);
      return value.array->cells.front();
    default: return value;
  }
}

bool ForEachValue(const EvalValue& value, EvalContext& context,
                  const std::function<bool(const EvalValue&)>& visit) {
  switch (value.type) {
    case EvalValue::Type::kRange: {
      // The context cannot stop early; skip the rest once visit says stop.
      struct State {
        const std::function<bool(const EvalValue&)>* visit;
        bool go_on;
      } state{&visit, true};
      context.ForEachCell(value.range, [&state](int32_t, int32_t, const EvalValue& v) {
        if (state.go_on) state.go_on = (*state.visit)(v);
      });
      return state.go_on;
    }
    case EvalValue::Type::kArray:
      if (!value.array) return true;
      for (const EvalValue& v : value.array->cells) {
        if (!visit(v)) return false;
      }
      return true;
    default: return visit(value);
  }
}

Matrix ToMatrix(const EvalValue& value, EvalContext& context) {
  Matrix m;
  switch (value.type) {
    case EvalValue::Type::kRange: {
      const RangeRef& r = value.range;
      m.rows = r.rows();
      m.cols = r.cols();
      m.cells.resize(static_cast<size_t>(m.rows) * static_cast<size_t>(m.cols));
      context.ForEachCell(r, [&m, &r](int32_t row, int32_t col, const EvalValue& v) {
        m.cells[static_cast<size_t>(row - r.first_row) * static_cast<size_t>(m.cols) +
                static_cast<size_t>(col - r.first_col)] = v;
      });
      return m;
    }
    case EvalValue::Type::kArray:
      if (value.array) return *value.array;
      return m;
    default:
      m.rows = 1;
      m.cols = 1;
      m.cells.push_back(value.type == EvalValue::Type::kMissing ? EvalValue::Empty() : value);
      return m;
  }
}

}  // namespace brondale
