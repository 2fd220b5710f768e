#include "shell/data_root_choice.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <filesystem>
#include <system_error>

#include "upgrade/upgrade_run.hpp"

namespace brondale {
namespace {

constexpr char kDataRootKey[] = "DataRoot";

QSettings Store() { return QSettings(QSettings::UserScope, "Brondale", "brondale-upgrade"); }

bool HoldsRegister(const std::string& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(folder) / "comp.vts", error);
}

// The data root without its final "/" ("/" itself kept).
std::string FolderOf(const RunState& state) {
  std::string folder = DataRootPath(state);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

bool FindDataRoot(RunState& state, const Settings& settings, FrontEnd& front_end, const ChooseFolder& choose) {
  if (HoldsRegister(DataRootPath(state))) return true;
  std::string start = FolderOf(state);
  if (const auto remembered = RememberedDataRoot()) {
    std::error_code error;
    if (std::filesystem::is_directory(*remembered, error)) start = *remembered;
  }
  for (;;) {
    const std::optional<std::string> chosen = choose(start);
    if (!chosen) return false;
    if (HoldsRegister(*chosen)) {
      std::error_code error;
      std::filesystem::current_path(*chosen, error);
      if (!error) {
        StartRunState(state, std::filesystem::current_path().string(), settings);
        RememberDataRootOf(state);
        return true;
      }
      front_end.ShowMessage("The folder " + *chosen + " cannot be entered: " + error.message() + ".",
                            kStyleOkOnly + kStyleExclamation, "Brondale Upgrade");
    } else {
      front_end.ShowMessage("There is no comp.vts in " + *chosen +
                                ", so it is not the folder of a Brondale data set. Choose the folder that holds "
                                "the data set's company register, comp.vts.",
                            kStyleOkOnly + kStyleExclamation, "Brondale Upgrade");
    }
    start = *chosen;
  }
}

std::optional<std::string> ChooseFolderInDialog(const std::string& start) {
  const QString folder = QFileDialog::getExistingDirectory(
      QApplication::activeWindow(), kChooseDataRootCaption, QString::fromStdString(start), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

std::optional<std::string> RememberedDataRoot() {
  const QString folder = Store().value(kDataRootKey).toString();
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

void RememberDataRootOf(const RunState& state) {
  QSettings store = Store();
  store.setValue(kDataRootKey, QString::fromStdString(FolderOf(state)));
  store.sync();
}

}  // namespace brondale
