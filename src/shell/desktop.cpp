#include "shell/desktop.hpp"

#include <QApplication>
#include <filesystem>
#include <memory>

#include "shell/main_window.hpp"
#include "shell/open_form.hpp"
#include "shell/program_icon.hpp"

namespace brondale {
namespace {

// The front end of the start-up window: its boxes and the end of the program.
// It has no panels and no busy pointer to show.
class StartFrontEnd final : public FrontEnd {
 public:
  int ShowMessage(const std::string& prompt, int style, const std::string& title,
                  const std::string& details) override {
    return ShowProgramMessage(QApplication::activeWindow(), prompt, style, title, details);
  }
  void SetPanelVisible(int16_t, bool) override {}
  void SetPanelText(int16_t, const std::string&) override {}
  void SetBusyCursor(bool on) override { SetProgramBusy(on); }
  [[noreturn]] void EndProgram(EndReason reason) override { EndProcess(reason); }
};

}  // namespace

int RunDesktop(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setWindowIcon(ProgramIcon());
  static RunState state;
  static StartFrontEnd start_front_end;
  std::unique_ptr<MainWindow> main_window;
  auto* form = new OpenForm(state, BuildSettings(), std::filesystem::current_path().string(), start_front_end,
                            [&] {
                              main_window = std::make_unique<MainWindow>(state, BuildSettings());
                              main_window->show();
                            });
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return app.exec();
}

}  // namespace brondale
