// The demo's main window: Build makes the image object draw the sample chart
// through the component registry and shows it; Save writes the shown picture
// as a bitmap file.
#pragma once

#include <QByteArray>
#include <QWidget>

#include "private_directory.h"

class QFileDialog;
class QLabel;
class QPushButton;

namespace qvdemo {

class BorderedPanel;

// Application title and window caption.
inline constexpr const char* kDemoTitle = "qvImage 图像处理演示";

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    // Where Build has the object write the chart before showing it.
    QString temporaryPicturePath() const;
    // The bytes of the bitmap shown, empty before the first good Build.
    const QByteArray& shownPicture() const { return picture_; }

public slots:
    void build();
    void save();

private:
    void runBuild();
    void showPicture(const QString& fileName);
    void writePicture(const QString& fileName);
    void showError(const QString& text);

    PrivateDirectory scratch_;
    QByteArray picture_;
    BorderedPanel* pnlTop;
    QPushButton* btnBuild;
    QPushButton* btnSave;
    BorderedPanel* pnlImage;
    QLabel* imgPic;
    QFileDialog* sdgSave;
};

}  // namespace qvdemo
