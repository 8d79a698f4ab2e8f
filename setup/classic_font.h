// "MS Sans Serif" at a pixel size, as the window layouts ask for it; where the
// face is missing, the metric-compatible Liberation Sans stands in before the
// system's default. Chinese characters come from the system's fallback faces.
#pragma once

#include <QFont>

namespace qvsetup {

inline QFont classicFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace qvsetup
