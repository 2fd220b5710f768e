#include "upgrade/upgrade_run.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "upgrade/data_set_lock.hpp"
#include "upgrade/failure_report.hpp"
#include "upgrade/file_updates.hpp"
#include "upgrade/register_checks.hpp"
#include "upgrade/run_fault.hpp"
#include "workbook/file_path.hpp"

namespace brondale {
namespace {

constexpr const char* kUpgradeCheck = "Upgrade Check";

// What a maintainer needs beside the error message to act on a failure:
// the failure's facts and description, then the files this run saved.
std::string FailureDetails(const FailureReport& report, const std::vector<std::string>& saved_files) {
  std::string details = report.Details();
  details += "Description: " + (report.number != 0 ? std::to_string(report.number) + ": " : std::string()) +
             report.description + "\n";
  if (saved_files.empty()) {
    details += "Files already saved by this run: none";
  } else {
    details += "Files already saved by this run (" + std::to_string(saved_files.size()) + "):";
    for (const std::string& file_saved : saved_files) details += "\n  " + file_saved;
  }
  return details;
}

// Refuses a count or folder text of a register that the run must not follow.
void CheckCount(const Workbook& book, const std::string& path, const char* what, int32_t row, int first_row) {
  if (auto fault = CountFault(book.CellNumber(1, row, 2), first_row, book.CellText(1, row, 2))) {
    throw RunFault(std::string("read the ") + what, ToSystemPath(path), "sheet 1, cell B" + std::to_string(row),
                   *fault);
  }
}

void CheckFolder(const std::string& text, const std::string& path, const char* what, int32_t row) {
  if (auto fault = FolderTextFault(text)) {
    throw RunFault(std::string("read the ") + what, ToSystemPath(path), "sheet 1, cell C" + std::to_string(row),
                   *fault);
  }
}

// Takes `failed` and every file saved after it off the list of saved files:
// a save that failed on its way to disk stopped those queued behind it.
void DropUnsaved(std::vector<std::string>& saved_files, const std::string& failed) {
  for (auto it = saved_files.begin(); it != saved_files.end(); ++it) {
    if (*it == failed) {
      saved_files.erase(it, saved_files.end());
      return;
    }
  }
}

// The company and site loops and the per-file updates.
void UpgradeAll(RunState& state, MainInstances& books, FrontEnd& front_end, UpdateContext& context) {
  const std::string comp_path = state.BaseDir + "comp.vts";
  books.Comp.LoadBook(comp_path, state.FileType);
  CheckCount(books.Comp, comp_path, "company register", 4, 9);
  state.CompanyCount = books.Comp.CellNumber(1, 4, 2);
  // The bound is read once, as a number: 2.5 covers entries 1 and 2.
  const double company_count = state.CompanyCount;
  for (state.CompanyIndex = 1; state.CompanyIndex <= company_count; ++state.CompanyIndex) {
    const int32_t company_row = state.CompanyIndex + 8;
    if (books.Comp.CellText(1, company_row, 4) != "Y") continue;
    state.CompanyName = books.Comp.CellText(1, company_row, 2);
    const std::string company_folder = books.Comp.CellText(1, company_row, 3);
    CheckFolder(company_folder, comp_path, "company register", company_row);
    state.CompanyDir = state.BaseDir + company_folder;
    front_end.ShowProgress({state.CompanyName, "", 0, 0});
    front_end.SetPanelText(1, "Upgrading " + state.CompanyName);
    front_end.SetPanelText(2, "Copying files...");
    const std::string param_path = state.CompanyDir + "param.vts";
    books.Param.LoadBook(param_path, state.FileType);
    CheckCount(books.Param, param_path, "site register", 91, 96);
    state.SiteCount = books.Param.CellNumber(1, 91, 2);
    front_end.SetPanelText(2, "Updating budcons...");
    UpdateBudCons(context);

    const double site_count = state.SiteCount;
    for (state.SiteIndex = 1; state.SiteIndex <= site_count; ++state.SiteIndex) {
      const int32_t site_row = state.SiteIndex + 95;
      if (books.Param.CellText(1, site_row, 4) != "Y") continue;
      state.SiteName = books.Param.CellText(1, site_row, 2);
      const std::string site_folder = books.Param.CellText(1, site_row, 3);
      CheckFolder(site_folder, param_path, "site register", site_row);
      state.SiteDir = state.CompanyDir + site_folder;
      front_end.ShowProgress(
          {state.CompanyName, state.SiteName, state.SiteIndex, static_cast<int>(std::min(site_count, 1e9))});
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

// The revision stamp in the company register, and the file register's cell emptied.
void StampRevision(RunState& state, MainInstances& books, UpdateContext& context) {
  books.Comp.SetCellEntry(1, 3, 2, state.Revision);
  books.Comp.SetCellEntry(1, 3, 3, state.RevisionDate);
  SaveAndNote(context, books.Comp, state.BaseDir + "comp.vts");
  const std::string files_path = state.BaseDir + "files.vts";
  books.Temp.LoadBook(files_path, state.FileType);
  books.Temp.SetCellEntry(1, 2, 4, "");
  SaveAndNote(context, books.Temp, files_path);
}

}  // namespace

void StartRunState(RunState& state, const std::string& current_dir, const Settings& settings) {
  state.Revision = kRevision;
  state.RevisionDate = kRevisionDate;
  // The separator goes on whatever the directory ends with.
  state.BaseDir = current_dir + "\\";
  if (state.BaseDir == settings.development_dir) state.BaseDir = "c:\\new brondale\\";
}

std::string DataRootPath(const RunState& state) { return ToSystemPath(state.BaseDir); }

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

void RunUpgrade(RunState& state, MainInstances& books, FrontEnd& front_end, const Settings& settings,
                const RunHooks& hooks) {
  state.Answer = front_end.ShowMessage("Are you sure you want to upgrade your system at this time?",
                                       kStyleOkCancel + kStyleQuestion + kStyleSecondDefault, "Brondale Upgrade");
  if (state.Answer == kAnswerCancel) return;
  // Held to the end of the program. A data root that cannot be opened has
  // nothing to protect; the run fails on its first load and says why.
  const DataSetLock lock(ToSystemPath(state.BaseDir));
  if (lock.busy()) {
    state.Answer = front_end.ShowMessage(
        "The upgrade program has encountered a problem - please contact Support on " + settings.support_phone,
        kStyleOkOnly + kStyleStop, "Upgrade Error",
        FailureDetails(ReportOf(RunFault("start the upgrade", ToSystemPath(state.BaseDir), "",
                                         "another upgrade is running on this data set; wait for it to end, "
                                         "then try again")),
                       {}));
    front_end.EndProgram(EndReason::kBusy);
  }
  if (!lock.held() && lock.failure() != "no such folder") {
    state.Answer = front_end.ShowMessage(
        "The upgrade program has encountered a problem - please contact Support on " + settings.support_phone,
        kStyleOkOnly + kStyleStop, "Upgrade Error",
        FailureDetails(ReportOf(RunFault("start the upgrade", ToSystemPath(state.BaseDir), "",
                                         "the data folder cannot be locked against a second upgrade: " +
                                             lock.failure())),
                       {}));
    front_end.EndProgram(EndReason::kFailed);
  }
  front_end.SetBusyCursor(true);
  front_end.SetPanelVisible(1, true);
  front_end.SetPanelVisible(2, true);

  // The run's one trap: everything from here on. Each save's flush and
  // rename run beside the next file's work; the register is stamped only
  // once every earlier save is on disk, and success is told only once the
  // stamp is.
  std::vector<std::string> saved_files;
  UpdateContext context{state, books, saved_files, hooks.before_replacing};
  SaveBatch saves(hooks.before_completing);
  std::optional<FailureReport> failure;
  const auto trap = [&](const auto& step) {
    try {
      step();
    } catch (const std::exception& error) {
      failure = ReportOf(error);
      const auto* workbook_error = dynamic_cast<const WorkbookError*>(&error);
      if (workbook_error != nullptr && workbook_error->operation() == "SaveBook") {
        DropUnsaved(saved_files, workbook_error->path());
      }
    }
  };
  trap([&] {
    UpgradeAll(state, books, front_end, context);
    saves.Finish();
    StampRevision(state, books, context);
    saves.Finish();
  });
  if (!failure) {
    front_end.SetBusyCursor(false);
    front_end.SetPanelVisible(1, false);
    front_end.SetPanelVisible(2, false);
    state.Answer = front_end.ShowMessage(
        "The upgrade of all companies and sites has been successfully completed - when you run Brondale the "
        "opening screen should show the version number " +
            state.Revision + " - if it does not please contact Support on " + settings.support_phone,
        kStyleOkOnly + kStyleInformation, "Upgrade Complete");
    if (hooks.run_ending) hooks.run_ending(saved_files);
    front_end.EndProgram(EndReason::kCompleted);
  }
  // The saves made before the failure complete; should one of them fail
  // too, it and those after it are not saved.
  const FailureReport first = *failure;
  trap([&] { saves.Finish(); });
  std::string details = FailureDetails(first, saved_files);
  if (failure->description != first.description) details += "\nAlso: " + failure->description;
  state.Answer = front_end.ShowMessage(
      "The upgrade program has encountered a problem - please contact Support on " + settings.support_phone,
      kStyleOkOnly + kStyleStop, "Upgrade Error", details);
  if (hooks.run_ending) hooks.run_ending(saved_files);
  front_end.EndProgram(EndReason::kFailed);
}

}  // namespace brondale
