#include "recording_front_end.hpp"

namespace brondale {

int RecordingFrontEnd::ShowMessage(const std::string& prompt, int style, const std::string& title,
                                   const std::string& details) {
  int answer = kAnswerOk;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  calls_.push_back("ShowMessage \"" + prompt + "\" " + std::to_string(style) + " \"" + title + "\" -> " +
                   std::to_string(answer));
  details_.push_back(details);
  return answer;
}

void RecordingFrontEnd::SetPanelVisible(int16_t panel, bool visible) {
  calls_.push_back("SetPanelVisible " + std::to_string(panel) + (visible ? " shown" : " hidden"));
}

void RecordingFrontEnd::ShowProgress(const RunProgress& progress) {
  std::string call = "ShowProgress \"" + progress.company + "\"";
  if (!progress.site.empty()) {
    call += " site \"" + progress.site + "\" " + std::to_string(progress.site_index) + " of " +
            std::to_string(progress.site_count);
  }
  calls_.push_back(call);
}

void RecordingFrontEnd::SetPanelText(int16_t panel, const std::string& text) {
  calls_.push_back("SetPanelText " + std::to_string(panel) + " \"" + text + "\"");
}

void RecordingFrontEnd::SetBusyCursor(bool on) { calls_.push_back(on ? "SetBusyCursor on" : "SetBusyCursor off"); }

void RecordingFrontEnd::EndProgram(EndReason reason) {
  static const char* const kNames[] = {"completed", "failed", "refused", "declined", "busy"};
  calls_.push_back(std::string("EndProgram ") + kNames[static_cast<int>(reason)]);
  throw ProgramEnded{reason};
}

}  // namespace brondale
