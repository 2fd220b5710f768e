#include "workbook/xlsx_writer.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <xlsxwriter.h>

#include "workbook/cell_name.hpp"
#include "workbook/ooxml_escape.hpp"
#include "workbook/workbook_error.hpp"

namespace brondale {
namespace {

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const {
    // Only reached when writing failed part-way: the caller discards the file.
    if (workbook != nullptr) lxw_workbook_free(workbook);
  }
};

[[noreturn]] void Fail(const std::string& path, const std::string& place, const std::string& cause,
                       WorkbookErrorKind kind = WorkbookErrorKind::kIoError) {
  std::string description = "cannot save " + path;
  if (!place.empty()) description += " (" + place + ")";
  throw WorkbookError(kind, "SaveBook", path, place, description, cause);
}

std::string Place(const Sheet& sheet, uint32_t row, uint16_t col) {
  return "cell " + CellName(row + 1, col + 1) + " of sheet '" + sheet.name() + "'";
}

std::string LibraryCause(lxw_error error) {
  std::string cause = lxw_strerror(error);
  if (!cause.empty() && cause.back() == '.') cause.pop_back();
  if (errno != 0) cause += " (" + std::string(std::strerror(errno)) + ")";
  return cause;
}

class SheetWriter {
 public:
  SheetWriter(const Book& book, const Sheet& sheet, lxw_worksheet* worksheet, const std::string& path)
      : book_(book), sheet_(sheet), worksheet_(worksheet), path_(path) {}

  void WriteAll() {
    for (const auto& [row, cells] : sheet_.rows()) {
      for (const CellSlot& slot : cells) Write(row, slot);
    }
  }

 private:
  const char* Text(uint32_t string_id) {
    const std::string_view text = book_.strings.Get(string_id);
    if (text.find("_x") == std::string_view::npos) {
      buffer_.assign(text);
    } else {
      buffer_ = ProtectLiteralEscapes(text);
    }
    return buffer_.c_str();
  }

  void Write(uint32_t row, const CellSlot& slot) {
    const lxw_col_t col = slot.col;
    lxw_error error = LXW_NO_ERROR;
    switch (slot.kind) {
      case CellKind::kEmpty:
        return;
      case CellKind::kNumber:
        error = worksheet_write_number(worksheet_, row, col, slot.number, nullptr);
        break;
      case CellKind::kText:
        error = worksheet_write_string(worksheet_, row, col, Text(slot.id), nullptr);
        break;
      case CellKind::kBoolean:
        error = worksheet_write_boolean(worksheet_, row, col, slot.code, nullptr);
        break;
      case CellKind::kError: {
        // The writer has no error cells; a formula that is only the error
        // literal holds the same value, and reading turns it back into one.
        const std::string text(ErrorText(static_cast<ErrorCode>(slot.code)));
        error = worksheet_write_formula_str(worksheet_, row, col, text.c_str(), nullptr, text.c_str());
        break;
      }
      case CellKind::kFormula:
        error = WriteFormula(row, col, sheet_.formulas()[slot.id]);
        break;
    }
    if (error != LXW_NO_ERROR) {
      Fail(path_, Place(sheet_, row, slot.col), LibraryCause(error), WorkbookErrorKind::kUnsupported);
    }
  }

  lxw_error WriteFormula(uint32_t row, lxw_col_t col, const Formula& formula) {
    const std::string text(book_.strings.Get(formula.text_id));
    const Value& result = formula.result;
    switch (result.kind) {
      case CellKind::kNumber:
        return worksheet_write_formula_num(worksheet_, row, col, text.c_str(), nullptr, result.number);
      case CellKind::kText:
        return worksheet_write_formula_str(worksheet_, row, col, text.c_str(), nullptr, Text(result.string_id));
      case CellKind::kBoolean:
        return worksheet_write_formula_str(worksheet_, row, col, text.c_str(), nullptr,
                                           result.code ? "TRUE" : "FALSE");
      case CellKind::kError: {
        const std::string shown(ErrorText(static_cast<ErrorCode>(result.code)));
        return worksheet_write_formula_str(worksheet_, row, col, text.c_str(), nullptr, shown.c_str());
      }
      case CellKind::kEmpty:
      case CellKind::kFormula:
        break;
    }
    return worksheet_write_formula_str(worksheet_, row, col, text.c_str(), nullptr, "");
  }

  const Book& book_;
  const Sheet& sheet_;
  lxw_worksheet* worksheet_;
  const std::string& path_;
  std::string buffer_;
};

}  // namespace

void WriteXlsx(const Book& book, size_t active_sheet, const std::string& system_path,
               const std::string& reported_path) {
  lxw_workbook_options options{};
  // Rows go to disk as they are finished, so the writer holds one row at a time.
  options.constant_memory = LXW_TRUE;
  errno = 0;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(system_path.c_str(), &options));
  if (!workbook) Fail(reported_path, "", "the writer could not start (out of memory)");

  // The writer keeps pointers to these until the workbook is closed.
  const DocumentProperties& p = book.properties;
  lxw_doc_properties properties{};
  const auto field = [](const std::string& text) { return text.empty() ? nullptr : const_cast<char*>(text.c_str()); };
  properties.title = field(p.title);
  properties.subject = field(p.subject);
  properties.author = field(p.author);
  properties.manager = field(p.manager);
  properties.company = field(p.company);
  properties.category = field(p.category);
  properties.keywords = field(p.keywords);
  properties.comments = field(p.comments);
  properties.status = field(p.status);
  properties.hyperlink_base = field(p.hyperlink_base);
  properties.created = static_cast<time_t>(p.created);
  const lxw_error properties_error = workbook_set_properties(workbook.get(), &properties);
  if (properties_error != LXW_NO_ERROR) Fail(reported_path, "document properties", LibraryCause(properties_error));

  std::vector<lxw_worksheet*> worksheets;
  for (const Sheet& sheet : book.sheets) {
    const lxw_error name_error = workbook_validate_sheet_name(workbook.get(), sheet.name().c_str());
    if (name_error != LXW_NO_ERROR) {
      Fail(reported_path, "sheet '" + sheet.name() + "'", LibraryCause(name_error),
           WorkbookErrorKind::kUnsupported);
    }
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), sheet.name().c_str());
    if (worksheet == nullptr) {
      Fail(reported_path, "sheet '" + sheet.name() + "'", "the writer refused the sheet");
    }
    worksheets.push_back(worksheet);
  }
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    SheetWriter(book, book.sheets[i], worksheets[i], reported_path).WriteAll();
  }
  if (active_sheet < worksheets.size()) worksheet_activate(worksheets[active_sheet]);

  errno = 0;
  const lxw_error close_error = workbook_close(workbook.release());
  if (close_error != LXW_NO_ERROR) Fail(reported_path, "", LibraryCause(close_error));
}

}  // namespace brondale
