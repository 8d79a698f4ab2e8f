// imagedemo: draws a sample chart with the qvImage image object, created
// through the component registry, and shows it.
#include <QApplication>

#include "main_window.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("imagedemo"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(qvdemo::kDemoTitle));
    qvdemo::TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
