#include "shell/message_box.hpp"

#include <QPushButton>

#include "shell/program_icon.hpp"
#include "upgrade/front_end.hpp"

namespace brondale {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const std::string& prompt, int style,
                                            const std::string& title, const std::string& details) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(QString::fromStdString(title));
  box->setText(QString::fromStdString(prompt));
  box->setWindowIcon(ProgramIcon());
  box->setWindowModality(Qt::ApplicationModal);
  switch (style & 0x70) {
    case kStyleStop: box->setIcon(QMessageBox::Critical); break;
    case kStyleQuestion: box->setIcon(QMessageBox::Question); break;
    case kStyleExclamation: box->setIcon(QMessageBox::Warning); break;
    case kStyleInformation: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
  }
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  if ((style & 0x0F) == kStyleOkCancel) {
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton((style & kStyleSecondDefault) ? cancel : ok);
    box->setEscapeButton(cancel);
  } else {
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
  }
  if (!details.empty()) box->setDetailedText(QString::fromStdString(details));
  return box;
}

int AnswerOf(const QMessageBox& box) {
  QAbstractButton* clicked = box.clickedButton();
  if (clicked != nullptr && box.standardButton(clicked) == QMessageBox::Ok) return kAnswerOk;
  // Cancel, Esc or the close box: Cancel where the box offers it.
  return box.button(QMessageBox::Cancel) != nullptr ? kAnswerCancel : kAnswerOk;
}

int ShowMessageBox(QWidget* parent, const std::string& prompt, int style, const std::string& title,
                   const std::string& details) {
  std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, prompt, style, title, details);
  box->exec();
  return AnswerOf(*box);
}

}  // namespace brondale
