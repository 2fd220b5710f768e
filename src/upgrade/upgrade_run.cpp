#include "upgrade/upgrade_run.hpp"

#include <exception>
#include <vector>

#include "upgrade/file_updates.hpp"
#include "workbook/file_path.hpp"

namespace brondale {
namespace {

constexpr const char* kUpgradeCheck = "Upgrade Check";

// What a maintainer needs beside the error message to act on a failure.
std::string FailureDetails(const std::string& operation, const std::string& file, const std::string& place,
                           const std::string& cause, const std::string& description,
                           const std::vector<std::string>& saved_files) {
  std::string details;
  if (!operation.empty()) details += "Operation: " + operation + "\n";
  if (!file.empty()) details += "File: " + file + "\n";
  if (!place.empty()) details += "Cell or block: " + place + "\n";
  if (!cause.empty()) details += "Cause: " + cause + "\n";
  details += "Description: " + description + "\n";
  if (saved_files.empty()) {
    details += "Files already saved by this run: none";
  } else {
    details += "Files already saved by this run (" + std::to_string(saved_files.size()) + "):";
    for (const std::string& file_saved : saved_files) details += "\n  " + file_saved;
  }
  return details;
}

// The company and site loops and the per-file updates, steps 6 to 8.
void UpgradeAll(RunState& state, MainInstances& books, FrontEnd& front_end, UpdateContext& context) {
  books.Comp.LoadBook(state.BaseDir + "comp.vts", state.FileType);
  state.CompanyCount = books.Comp.CellNumber(1, 4, 2);
  // The bound is read once, as a number: 2.5 covers entries 1 and 2.
  const double company_count = state.CompanyCount;
  for (state.CompanyIndex = 1; state.CompanyIndex <= company_count; ++state.CompanyIndex) {
    const int32_t company_row = state.CompanyIndex + 8;
    if (books.Comp.CellText(1, company_row, 4) != "Y") continue;
    state.CompanyName = books.Comp.CellText(1, company_row, 2);
    state.CompanyDir = state.BaseDir + books.Comp.CellText(1, company_row, 3);
    front_end.SetPanelText(1, "Upgrading " + state.CompanyName);
    front_end.SetPanelText(2, "Copying files...");
    books.Param.LoadBook(state.CompanyDir + "param.vts", state.FileType);
    state.SiteCount = books.Param.CellNumber(1, 91, 2);
    front_end.SetPanelText(2, "Updating budcons...");
    UpdateBudCons(context);

    const double site_count = state.SiteCount;
    for (state.SiteIndex = 1; state.SiteIndex <= site_count; ++state.SiteIndex) {
      const int32_t site_row = state.SiteIndex + 95;
      if (books.Param.CellText(1, site_row, 4) != "Y") continue;
      state.SiteName = books.Param.CellText(1, site_row, 2);
      state.SiteDir = state.CompanyDir + books.Param.CellText(1, site_row, 3);
      front_end.SetPanelText(1, "Upgrading " + state.CompanyName + " - " + state.SiteName);
      front_end.SetPanelText(2, "Copying files...");
      front_end.SetPanelText(2, "Updating headings file...");
      UpdateHeadingsFile(context);
      front_end.SetPanelText(2, "Updating budget file...");
      UpdateBudgetFile(context);
      front_end.SetPanelText(2, "Updating forecast file...");
      UpdateForecastFile(context);
      front_end.SetPanelText(2, "Updating assets file...");
      UpdateAssetsFile(context);
    }
  }
}

// The revision stamp and the file register, steps 11 to 13.
void StampRevision(RunState& state, MainInstances& books, UpdateContext& context) {
  books.Comp.SetCellEntry(1, 3, 2, state.Revision);
  books.Comp.SetCellEntry(1, 3, 3, state.RevisionDate);
  books.Comp.SaveBook(state.BaseDir + "comp.vts", kFileTypeVts);
  context.saved_files.push_back(ToSystemPath(state.BaseDir + "comp.vts"));
  books.Temp.LoadBook(state.BaseDir + "files.vts", state.FileType);
  books.Temp.SetCellEntry(1, 2, 4, "");
  books.Temp.SaveBook(state.BaseDir + "files.vts", kFileTypeVts);
  context.saved_files.push_back(ToSystemPath(state.BaseDir + "files.vts"));
}

}  // namespace

void StartRunState(RunState& state, const std::string& current_dir, const Settings& settings) {
  state.Revision = "3.29";
  state.RevisionDate = "November 2016";
  // The separator goes on whatever the directory ends with.
  state.BaseDir = current_dir + "\\";
  if (state.BaseDir == settings.development_dir) state.BaseDir = "c:\\new brondale\\";
}

std::string RevisionLabel(const RunState& state) {
  return "Revision " + state.Revision + " - " + state.RevisionDate;
}

void RunGate(RunState& state, Workbook& comp, FrontEnd& front_end) {
  comp.LoadBook(state.BaseDir + "comp.vts", state.FileType);
  const std::string revision = comp.CellText(1, 3, 2);
  if (revision == state.Revision) {
    state.Answer = front_end.ShowMessage(
        "Your current Brondale revision is already " + revision + " - you can run it again if you need to",
        kStyleOkCancel + kStyleExclamation, kUpgradeCheck);
    if (state.Answer == kAnswerCancel) front_end.EndProgram(EndReason::kDeclined);
    return;
  }
  if (revision != "3.28") {
    state.Answer = front_end.ShowMessage(
        "Your current Brondale revision is " + revision + " - you should upgrade to 3.28 before running this upgrade",
        kStyleOkOnly + kStyleExclamation, kUpgradeCheck);
    front_end.EndProgram(EndReason::kRefused);
  }
}

void RunUpgrade(RunState& state, MainInstances& books, FrontEnd& front_end, const Settings& settings) {
  state.Answer = front_end.ShowMessage("Are you sure you want to upgrade your system at this time?",
                                       kStyleOkCancel + kStyleQuestion + kStyleSecondDefault, "Brondale Upgrade");
  if (state.Answer == kAnswerCancel) return;
  front_end.SetBusyCursor(true);
  front_end.SetPanelVisible(1, true);
  front_end.SetPanelVisible(2, true);

  // The run's one trap: everything from here on.
  std::vector<std::string> saved_files;
  UpdateContext context{state, books, saved_files};
  std::string details;
  bool completed = false;
  try {
    UpgradeAll(state, books, front_end, context);
    // The revision is stamped before success is reported, so that a failure
    // here shows only the error message.
    StampRevision(state, books, context);
    front_end.SetBusyCursor(false);
    front_end.SetPanelVisible(1, false);
    front_end.SetPanelVisible(2, false);
    state.Answer = front_end.ShowMessage(
        "The upgrade of all companies and sites has been successfully completed - when you run Brondale the "
        "opening screen should show the version number " +
            state.Revision + " - if it does not please contact Support on " + settings.support_phone,
        kStyleOkOnly + kStyleInformation, "Upgrade Complete");
    completed = true;
  } catch (const WorkbookError& error) {
    details = FailureDetails(error.operation(), error.path(), error.place(), error.cause(),
                             std::to_string(error.number()) + ": " + error.what(), saved_files);
  } catch (const std::exception& error) {
    details = FailureDetails("", "", "", "", error.what(), saved_files);
  }
  if (completed) front_end.EndProgram(EndReason::kCompleted);
  state.Answer = front_end.ShowMessage(
      "The upgrade program has encountered a problem - please contact Support on " + settings.support_phone,
      kStyleOkOnly + kStyleStop, "Upgrade Error", details);
  front_end.EndProgram(EndReason::kFailed);
}

}  // namespace brondale
