#include "upgrade/file_updates.hpp"

#include "upgrade/cell_edit_tables.hpp"

namespace brondale {
namespace {

// The headings block that travels to the budget and forecast files.
constexpr int32_t kBlockLastRow = 3160;
constexpr int32_t kBlockLastCol = 7;

// The last steps every file update shares: sheet 1 current, one recompute,
// and the save over the path the file was loaded from.
void RecomputeAndSave(UpdateContext& context, Workbook& book, const std::string& path) {
  book.SetCurrentSheet(1);
  book.Recompute();
  SaveAndNote(context, book, path);
}

// Loads `path` into `book`, sets the edits in their order, recomputes once and
// saves the file where it was loaded from.
void EditFile(UpdateContext& context, Workbook& book, const std::string& path, std::span<const CellEdit> edits) {
  book.LoadBook(path, context.state.FileType);
  for (const CellEdit& edit : edits) book.SetCellEntry(edit.sheet, edit.row, edit.col, edit.entry);
  book.Recompute();
  SaveAndNote(context, book, path);
}

// The first edit of the budget and forecast updates: the headings block from
// Head's sheet 2 over the clipboard onto sheet 22 of BudParam.
void CopyHeadingsBlock(MainInstances& books) {
  ClearClipboard();
  books.Head.SetCurrentSheet(2);
  books.Head.SelectBlock(1, 1, kBlockLastRow, kBlockLastCol);
  books.Head.CopyBlock();
  books.BudParam.SetCurrentSheet(22);
  books.BudParam.SelectBlock(1, 1, kBlockLastRow, kBlockLastCol);
  books.BudParam.PasteBlock();
  books.BudParam.SelectBlock(1, 1, 1, 1);
}

}  // namespace

void SaveAndNote(UpdateContext& context, Workbook& book, const std::string& path) {
  book.SaveBook(path, kFileTypeVts, context.before_replacing);
  context.saved_files.push_back(book.FilePath());
}

void UpdateBudCons(UpdateContext& context) {
  EditFile(context, context.books.BudCons, context.state.CompanyDir + "budcons.vts", BudConsEdits());
}

void UpdateHeadingsFile(UpdateContext& context) {
  EditFile(context, context.books.Head, context.state.SiteDir + "headings.vts", HeadingsEdits());
}

void UpdateBudgetFile(UpdateContext& context) {
  RunState& state = context.state;
  Workbook& book = context.books.BudParam;
  const std::string path = state.SiteDir + "budparam.vts";
  book.LoadBook(path, state.FileType);
  CopyHeadingsBlock(context.books);
  // Two loops: sheet 8 keeps its row 23.
  for (state.SheetIndex = 3; state.SheetIndex <= 7; ++state.SheetIndex) {
    book.SetCellEntry(state.SheetIndex, 23, 9, "");
    book.SetCellEntry(state.SheetIndex, 23, 15, "");
  }
  for (state.SheetIndex = 9; state.SheetIndex <= 10; ++state.SheetIndex) {
    book.SetCellEntry(state.SheetIndex, 23, 9, "");
    book.SetCellEntry(state.SheetIndex, 23, 15, "");
  }
  RecomputeAndSave(context, book, path);
}

void UpdateForecastFile(UpdateContext& context) {
  RunState& state = context.state;
  Workbook& book = context.books.BudParam;
  const std::string path = state.SiteDir + "forparam.vts";
  book.LoadBook(path, state.FileType);
  CopyHeadingsBlock(context.books);
  RecomputeAndSave(context, book, path);
}

void UpdateAssetsFile(UpdateContext& context) {
  RunState& state = context.state;
  Workbook& temp = context.books.Temp;
  Workbook& book = context.books.BudParam;
  temp.LoadBook(state.BaseDir + "assets.vts", state.FileType);
  const std::string path = state.SiteDir + "assets.vts";
  book.LoadBook(path, state.FileType);
  const int32_t handle = temp.BookHandle();
  book.CopyBlockFrom(3, 5, 56, 28, 67, handle, 3, 5, 56, 28, 67);
  RecomputeAndSave(context, book, path);
}

}  // namespace brondale
