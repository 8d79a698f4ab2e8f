// The product picture and icon of the setup windows, drawn in code.
#pragma once

#include <QPixmap>

namespace qvsetup {

// 396 x 296, the size of the picture area of the main window.
QPixmap productPicture();
// 36 x 35.
QPixmap productIcon();

}  // namespace qvsetup
