#include "console/run_summary.hpp"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace brondale {
namespace {

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Tenths of a second, or hundredths below one second, so a quick run does
// not read "0.0 s".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 0.995 ? "%.2f s" : "%.1f s", seconds);
  return text;
}

std::string ShellQuoted(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                      c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@';
    plain = plain && safe;
  }
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string RestoreCommand(const std::string& backup_dir, const std::string& data_root) {
  return "brondale-upgrade --restore " + ShellQuoted(backup_dir) + " -C " + ShellQuoted(data_root);
}

std::string RecomputedLine(const RecomputeTally& recomputed) {
  const uint64_t total = recomputed.verified + recomputed.unchecked + recomputed.accepted;
  if (total == 0) return "";
  std::string line = "Recomputed " + Count(total, "formula", "formulas") + ": " +
                     std::to_string(recomputed.verified) + " reproduced the result their file stored first, " +
                     std::to_string(recomputed.unchecked) + " had none to check against";
  if (recomputed.accepted > 0) {
    line += ", " + std::to_string(recomputed.accepted) + " did not reproduce it and were kept (--accept-unverified)";
  }
  return line + ".";
}

std::vector<std::string> SummaryLines(const RunTally& tally) {
  std::vector<std::string> lines;
  const std::string restore = tally.backup_dir.empty()
                                  ? ""
                                  : RestoreCommand(tally.backup_dir, tally.data_root) +
                                        " puts the data set back as it was before this run.";
  switch (tally.reason) {
    case EndReason::kCompleted:
      lines.push_back("Upgraded " + Count(tally.companies, "company", "companies") + " and " +
                      Count(tally.sites, "site", "sites") + ": " + Count(tally.files_saved, "file", "files") +
                      " saved in " + Seconds(tally.seconds) + ".");
      if (!restore.empty()) lines.push_back("Backup: " + tally.backup_dir + "; " + restore);
      if (const std::string line = RecomputedLine(tally.recomputed); !line.empty()) lines.push_back(line);
      break;
    case EndReason::kBusy:
      lines.push_back("Nothing was changed. Run the upgrade again once the other one has ended.");
      break;
    default:
      lines.push_back("The upgrade failed after " + Seconds(tally.seconds) + ", having started " +
                      Count(tally.companies, "company", "companies") + " and " + Count(tally.sites, "site", "sites") +
                      ": " + Count(tally.files_saved, "file was", "files were") + " saved before the failure.");
      lines.push_back("Next: fix the problem named above, then run the upgrade again.");
      if (!restore.empty()) lines.push_back("Or: " + restore);
      break;
  }
  return lines;
}

SummarisingFrontEnd::SummarisingFrontEnd(FrontEnd& inner, std::ostream& out, std::ostream& err,
                                         std::string data_root)
    : inner_(inner), out_(out), err_(err), data_root_(std::move(data_root)) {}

void SummarisingFrontEnd::ShowProgress(const RunProgress& progress) {
  ++(progress.site.empty() ? companies_ : sites_);
  inner_.ShowProgress(progress);
}

int SummarisingFrontEnd::ShowMessage(const std::string& prompt, int style, const std::string& title,
                                     const std::string& details) {
  const int answer = inner_.ShowMessage(prompt, style, title, details);
  if (!start_) start_ = std::chrono::steady_clock::now();
  return answer;
}

void SummarisingFrontEnd::SetPanelVisible(int16_t panel, bool visible) { inner_.SetPanelVisible(panel, visible); }
void SummarisingFrontEnd::SetPanelText(int16_t panel, const std::string& text) { inner_.SetPanelText(panel, text); }
void SummarisingFrontEnd::SetBusyCursor(bool on) { inner_.SetBusyCursor(on); }

void SummarisingFrontEnd::EndProgram(EndReason reason) {
  RunTally tally;
  tally.reason = reason;
  tally.companies = companies_;
  tally.sites = sites_;
  tally.files_saved = files_saved_;
  if (start_) tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *start_).count();
  tally.data_root = data_root_;
  tally.backup_dir = backup_dir_;
  tally.recomputed = recomputed_;
  std::ostream& stream = reason == EndReason::kCompleted ? out_ : err_;
  out_.flush();
  for (const std::string& line : SummaryLines(tally)) stream << line << '\n';
  stream.flush();
  inner_.EndProgram(reason);
  std::abort();  // unreachable: the compiler does not carry [[noreturn]] through a virtual call
}

}  // namespace brondale
