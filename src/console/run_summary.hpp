// The lines that end every batch run past its confirmation, after the run's
// own completion or error message: what the run did, how long it took, and,
// after a failure, what to do next.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "upgrade/front_end.hpp"
#include "workbook/workbook.hpp"

namespace brondale {

struct RunTally {
  EndReason reason = EndReason::kCompleted;  // kCompleted, kFailed or kBusy
  int companies = 0;         // started by the run
  int sites = 0;             // started by the run
  size_t files_saved = 0;    // after a failure, those whose new content is in place
  double seconds = 0;        // from the confirmation to the end
  std::string data_root;     // as the file system names it, without a final "/"
  std::string backup_dir;    // "" when no backup was taken or it holds nothing
  RecomputeTally recomputed; // what the recomputes of the saved files evaluated
};

// "Upgraded 3 companies and 12 sites: 50 files saved in 1.4 s." and, with a
// backup, where it is and how to restore it; after a failure, what was saved
// and what to do next; after a refusal to share the data set, that nothing
// changed.
std::vector<std::string> SummaryLines(const RunTally& tally);

// The command that restores `backup_dir` into `data_root`, each path quoted
// for a POSIX shell where it needs to be.
std::string RestoreCommand(const std::string& backup_dir, const std::string& data_root);

// Stands between the run and the console: passes every call to `inner`,
// counts the companies and sites the run starts, and, when the run ends the
// program, prints SummaryLines to `out` (completed) or `err` (otherwise)
// before `inner` ends it. The clock starts when the first question, the
// run's confirmation, is answered.
class SummarisingFrontEnd : public FrontEnd {
 public:
  // `data_root` as for RunTally; the streams and `inner` must outlive the
  // object.
  SummarisingFrontEnd(FrontEnd& inner, std::ostream& out, std::ostream& err, std::string data_root);

  // What RunHooks::run_ending tells: the number of files the run saved and
  // what their recomputes evaluated.
  void NoteFilesSaved(size_t files_saved, const RecomputeTally& recomputed) {
    files_saved_ = files_saved;
    recomputed_ = recomputed;
  }
  // The backup folder to name in the summary, once it holds a file.
  void NoteBackup(const std::string& backup_dir) { backup_dir_ = backup_dir; }

  void ShowProgress(const RunProgress& progress) override;
  int ShowMessage(const std::string& prompt, int style, const std::string& title,
                  const std::string& details = "") override;
  void SetPanelVisible(int16_t panel, bool visible) override;
  void SetPanelText(int16_t panel, const std::string& text) override;
  void SetBusyCursor(bool on) override;
  [[noreturn]] void EndProgram(EndReason reason) override;

 private:
  FrontEnd& inner_;
  std::ostream& out_;
  std::ostream& err_;
  std::string data_root_;
  std::string backup_dir_;
  std::optional<std::chrono::steady_clock::time_point> start_;
  int companies_ = 0;
  int sites_ = 0;
  size_t files_saved_ = 0;
  RecomputeTally recomputed_;
};

}  // namespace brondale
