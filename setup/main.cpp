// setup: the launcher window that runs the install and uninstall scripts from
// the current directory and shows the product's About box.
#include <QApplication>

#include "main_form.h"
#include "skin.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("setup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Setup"));
    qvsetup::applySkin(application);
    qvsetup::TfrmMain frmMain;
    frmMain.show();
    return QApplication::exec();
}
