// The program's icon, drawn here: a ledger sheet with a rising arrow, in the
// 16 colours of the classic palette, at 32 x 32 and 16 x 16 pixels.
#pragma once

#include <QIcon>
#include <QImage>

namespace brondale {

// The picture at `size` pixels (32 or 16), an 8-bit image with a 16-colour table.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();

}  // namespace brondale
