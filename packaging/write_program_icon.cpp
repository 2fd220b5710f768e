// write-program-icon: writes the program's icon as PNG files for the
// desktop's icon theme, one per size, drawn by the same code the windows use.
//   write-program-icon OUT_DIR     writes OUT_DIR/16.png and OUT_DIR/32.png
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

#include "shell/program_icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write-program-icon OUT_DIR\n");
    return 64;
  }
  // Drawing needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  for (const int size : {16, 32}) {
    const QString path = QString::fromLocal8Bit(argv[1]) + "/" + QString::number(size) + ".png";
    if (!brondale::ProgramIconImage(size).save(path, "PNG")) {
      std::fprintf(stderr, "write-program-icon: cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
