// The launcher's main window: the product picture and the buttons that run
// the install scripts, open the maker's site, show the About box or quit.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace qvsetup {

class LinkPanel;
class TfrmAbout;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    TfrmAbout* aboutBox() const { return frmAbout; }

private:
    QPushButton* addButton(const char* name, const QString& caption, const QString& hint, int top);

    QLabel* imgIcon;
    QFrame* bvlTop;
    QLabel* pnlTitle;
    QFrame* pnlPicture;
    QLabel* imgPicture;
    QFrame* pnlButton;
    QPushButton* btnInstall;
    QPushButton* btnUnInstall;
    QPushButton* btnUpgrade;
    QPushButton* btnAbout;
    QPushButton* btnHelp;
    QPushButton* btnExit;
    LinkPanel* pnlWebsite;
    LinkPanel* pnlAuthor;
    TfrmAbout* frmAbout;
};

}  // namespace qvsetup
