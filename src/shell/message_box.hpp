// Message boxes in the classic style numbers: a button set (0 OK, 1 OK and
// Cancel), an icon (16 stop, 32 question, 48 exclamation, 64 information)
// and the default button (256: the second).
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

namespace brondale {

// A box set up for `style`, not yet shown: its buttons, icon, default and
// escape buttons, and `details` in its details area when not empty.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const std::string& prompt, int style,
                                            const std::string& title, const std::string& details);

// The answer code of a finished box: 1 OK, 2 Cancel (Esc and the close box
// of an OK-and-Cancel box give Cancel; of an OK box, OK).
int AnswerOf(const QMessageBox& box);

// Shows the box modally over the program's windows and gives the answer.
int ShowMessageBox(QWidget* parent, const std::string& prompt, int style, const std::string& title,
                   const std::string& details = "");

}  // namespace brondale
