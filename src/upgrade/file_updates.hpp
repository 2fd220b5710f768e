// The updates of the individual workbook files, each loading its file,
// applying a fixed sequence of changes, recomputing once and saving the file
// where it was loaded from. None traps a failure: a WorkbookError reaches
// the run's trap, and a file is written only by its update's last step.
#pragma once

#include <string>
#include <vector>

#include "upgrade/run_state.hpp"

namespace brondale {

// What every update works with: the run state (CompanyDir, SiteDir, BaseDir,
// FileType, SheetIndex), the main window's instances, and the list of files
// this run has saved, which an update extends by each save, and what every
// save calls before it replaces its file (RunHooks), if anything.
struct UpdateContext {
  RunState& state;
  MainInstances& books;
  std::vector<std::string>& saved_files;
  const Workbook::BeforeReplacing& before_replacing;
};

// Saves `book` over `path` with file type 5, calling the context's
// before_replacing on the way, and adds the file, as the file system names
// it, to the run's list of saved files.
void SaveAndNote(UpdateContext& context, Workbook& book, const std::string& path);

// CompanyDir + "budcons.vts" in BudCons: the 41 edits of BudConsEdits().
void UpdateBudCons(UpdateContext& context);

// SiteDir + "headings.vts" in Head: the 40 edits of HeadingsEdits(); Head
// keeps the workbook, as the source of the budget and forecast block.
void UpdateHeadingsFile(UpdateContext& context);

// SiteDir + "budparam.vts" in BudParam: sheet 22 A1:G3160 takes Head's sheet
// 2 A1:G3160 through the clipboard; I23 and O23 emptied on sheets 3-7, 9-10.
void UpdateBudgetFile(UpdateContext& context);

// SiteDir + "forparam.vts" in BudParam: the same block, no cell emptied.
void UpdateForecastFile(UpdateContext& context);

// SiteDir + "assets.vts" in BudParam: sheet 3 BD5:BO28 from the template
// BaseDir + "assets.vts" in Temp, copied instance to instance.
void UpdateAssetsFile(UpdateContext& context);

}  // namespace brondale
