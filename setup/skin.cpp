#include "skin.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QToolTip>

#include "classic_font.h"

namespace qvsetup {

void applySkin(QApplication& application)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QFile sheet(QStringLiteral(":/setup/skin.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // The hint window's font: 12 pixels, Chinese from the fallback faces.
    QToolTip::setFont(classicFont(12));
}

}  // namespace qvsetup
