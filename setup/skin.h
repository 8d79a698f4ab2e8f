// The launcher's skinned look: the Fusion style under the skin's style sheet,
// and the hint window's font.
#pragma once

class QApplication;

namespace qvsetup {

void applySkin(QApplication& application);

}  // namespace qvsetup
