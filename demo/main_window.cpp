/*
 * Builds a fixed 392 x 341 window of two bordered panels, two buttons, a picture label and a save
 * dialog. Build initialises the runtime for the length of one build, creates the image object from
 * its ProgID and has it write a bitmap into the private directory, then reads that file back,
 * keeps its bytes and shows them. Save writes those kept bytes, not the temporary file, to the
 * chosen path. Both slots turn exceptions into an error box.
 */
#include "main_window.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>

#include "bordered_panel.h"
#include "chart.h"
#include "qvcom/cpp.h"
#include "qvcom/errors.h"

namespace qvdemo {

namespace {

using qvcom::check;

constexpr QSize kClientSize{392, 341};

// "MS Sans Serif" as the layout asks for it; where that face is missing the
// metric-compatible Liberation Sans stands in before the system's default.
QFont classicFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// The runtime initialised for this thread for as long as the scope lasts.
class ApartmentScope {
public:
    // When CoInitializeEx fails, check throws from the constructor, so the destructor and its
    // CoUninitialize run only after a successful initialisation.
    ApartmentScope() { check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
    ~ApartmentScope() { CoUninitialize(); }
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;
};

qvcom::ComPtr<IqvImageObject> createImageObject()
{
    CLSID clsid{};
    check(CLSIDFromProgID(kQvImageProgId, &clsid));
    qvcom::ComPtr<IqvImageObject> image;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqvImageObject, image.putVoid()));
    return image;
}

std::u16string_view utf16(const QString& s)
{
    // The view points into the storage of s and stays valid only while s lives; in runBuild,
    // fileName outlives the drawChart call.
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

QPushButton* makeButton(const char* name, const QString& caption, QRect geometry, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setFont(classicFont(13));
    return button;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(kDemoTitle));
    setFixedSize(kClientSize);
    setFont(classicFont(11));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    pnlTop = new BorderedPanel(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setGeometry(0, 0, kClientSize.width(), 41);
    pnlTop->setFont(classicFont(13));
    pnlTop->setCaption(QStringLiteral("  ") + QString::fromUtf8(kDemoTitle));
    btnBuild = makeButton("btnBuild", QStringLiteral("生成图像"), {245, 6, 68, 25}, pnlTop->client());
    btnSave = makeButton("btnSave", QStringLiteral("保存图像"), {313, 6, 68, 25}, pnlTop->client());

    pnlImage = new BorderedPanel(this);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->setGeometry(0, 41, kClientSize.width(), kClientSize.height() - 41);
    imgPic = new QLabel(pnlImage->client());
    imgPic->setObjectName(QStringLiteral("imgPic"));
    imgPic->setGeometry(-4, -4, 392, 300);
    imgPic->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    sdgSave = new QFileDialog(this, QStringLiteral("请选择统计图表图像保存位置"));
    sdgSave->setObjectName(QStringLiteral("sdgSave"));
    sdgSave->setAcceptMode(QFileDialog::AcceptSave);
    sdgSave->setFileMode(QFileDialog::AnyFile);
    sdgSave->setNameFilter(QStringLiteral("Bitmap ( *.bmp )"));
    // The dialog asks nothing before overwriting, and writePicture then replaces an existing file.
    sdgSave->setOption(QFileDialog::DontConfirmOverwrite);

    connect(btnBuild, &QPushButton::clicked, this, &TfrmMain::build);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMain::save);

    // Centres the window in the primary screen's available area, leaving it where it is when there
    // is no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TfrmMain::temporaryPicturePath() const
{
    // Empty when scratch_ got no directory, which runBuild checks.
    return scratch_.filePath(QStringLiteral("tmp.bmp"));
}

void TfrmMain::build()
{
    try {
        runBuild();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void TfrmMain::runBuild()
{
    const QString fileName = temporaryPicturePath();
    if (fileName.isEmpty())
        throw std::runtime_error("No private directory for the temporary picture");
    // A file left by an earlier build is removed, so a save that writes nothing leads to an open
    // error rather than showing the old chart.
    QFile::remove(fileName);
    {
        // image is declared after apartment and so is destroyed first: the object is released
        // before CoUninitialize runs at the end of this block.
        ApartmentScope apartment;
        // Error information an earlier call left must not explain a later failure.
        SetErrorInfo(0, nullptr);
        qvcom::ComPtr<IqvImageObject> image = createImageObject();
        // A false answer keeps the picture shown before and skips Close.
        if (!drawChart(*image.get(), utf16(fileName))) {
            QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kDemoTitle),
                            QStringLiteral("图像保存失败!"), QMessageBox::Ok, this);
            box.exec();
            return;
        }
        check(image->Close());
    }
    showPicture(fileName);
}

void TfrmMain::showPicture(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot open " + fileName + ": " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes, "BMP"))
        throw std::runtime_error(("Bitmap image is not valid: " + fileName).toStdString());
    // picture_ changes only after the bytes decode as a bitmap, so an invalid file leaves the
    // previous picture both shown and saved.
    picture_ = bytes;
    imgPic->setPixmap(pixmap);
}

void TfrmMain::save()
{
    if (sdgSave->exec() != QDialog::Accepted || sdgSave->selectedFiles().isEmpty())
        return;
    QString fileName = sdgSave->selectedFiles().constFirst();
    // The check ignores case: "chart.BMP" is kept as it is, while "chart" becomes "chart.bmp".
    if (!fileName.toLower().endsWith(QStringLiteral(".bmp")))
        fileName += QStringLiteral(".bmp");
    try {
        writePicture(fileName);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    }
}

void TfrmMain::writePicture(const QString& fileName)
{
    // Before the first good build there is nothing to write, and Save does nothing without a
    // message.
    if (picture_.isEmpty())
        return;
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file that only commit puts in place, so a failed open, a
    // short write or a failed commit leaves an existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(picture_) != picture_.size() || !file.commit())
        throw std::runtime_error(("Cannot write " + fileName + ": " + file.errorString()).toStdString());
}

void TfrmMain::showError(const QString& text)
{
    QMessageBox::critical(this, QString::fromUtf8(kDemoTitle), text);
}

}  // namespace qvdemo
