// The About box: the product, its version and maker. Its web and mail texts
// only look like links; B_Close closes the box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qvsetup {

class LinkPanel;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

private:
    QLabel* imgIcon;
    QLabel* lblProduct;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    LinkPanel* lblWebsite;
    LinkPanel* lblMail;
    QPushButton* B_Close;
};

}  // namespace qvsetup
