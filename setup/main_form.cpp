/*
 * Builds the setup launcher's fixed-size main window by hand, placing every child at absolute
 * pixel positions on a 600 x 380 client area: the product icon and title, the drawn product
 * picture, a column of buttons and two clickable text links. Buttons are made by addButton inside
 * pnlButton and the links by makeLink, and each is then wired to runScript or openAddress from
 * shell_open, or to close. The About box is created once, owned by the window, and shown modally
 * with exec on each click of btnAbout. The window centres itself on the primary screen once,
 * during construction.
 */
#include "main_form.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "about_form.h"
#include "classic_font.h"
#include "link_panel.h"
#include "maker.h"
#include "product_art.h"
#include "shell_open.h"

namespace qvsetup {

namespace {

// All child geometries below are absolute within this size; for example pnlButton at x 420 with
// width 170 ends at 590, leaving the same 10-pixel margin that pnlPicture keeps on the left.
constexpr QSize kClientSize{600, 380};
const QColor kNavy(0x00, 0x00, 0x80);

QString mailAddress()
{
    return QStringLiteral("mailto:") + QString::fromUtf8(kMailAddress);
}

// The new link is owned by parent through Qt's parent-child tree; the caller keeps the returned
// pointer only to connect its clicked signal.
LinkPanel* makeLink(const char* name, const QString& text, const QString& hint, QRect geometry,
                    QWidget* parent)
{
    auto* link = new LinkPanel(text, parent);
    link->setObjectName(QString::fromLatin1(name));
    link->setGeometry(geometry);
    link->setFont(classicFont(13));
    link->setToolTip(hint);
    // The palette is copied, changed and set back, so only WindowText becomes navy and every other
    // role stays as inherited.
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, kNavy);
    link->setPalette(palette);
    return link;
}

}  // namespace

// With CustomizeWindowHint, only the listed hints are requested: title, system menu and close, so
// no minimise or maximise button is asked for.
TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    // Lets the application's style sheet paint the background of this plain QWidget.
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(kClientSize);
    // Family and other settings come from classicFont; the size is then replaced by 8 points for
    // every child that does not set its own font.
    QFont defaultFont = classicFont(11);
    defaultFont.setPointSize(8);
    setFont(defaultFont);
    const QString caption = QString::fromUtf8(kSetupCaption);
    // One caption serves as both the application's display name and the window title.
    QApplication::setApplicationDisplayName(caption);
    setWindowTitle(caption);
    setWindowIcon(productIcon());

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(10, 14, 36, 35);
    imgIcon->setPixmap(productIcon());

    bvlTop = new QFrame(this);
    bvlTop->setObjectName(QStringLiteral("bvlTop"));
    bvlTop->setFrameShape(QFrame::HLine);
    bvlTop->setFrameShadow(QFrame::Sunken);
    bvlTop->setGeometry(10, 55, 580, 2);

    pnlTitle = new QLabel(QString::fromUtf8(kProductTitle), this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setGeometry(50, 13, 403, 30);
    pnlTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlTitle->setFont(classicFont(21, true));
    QPalette titlePalette = pnlTitle->palette();
    titlePalette.setColor(QPalette::WindowText, kNavy);
    pnlTitle->setPalette(titlePalette);

    pnlPicture = new QFrame(this);
    pnlPicture->setObjectName(QStringLiteral("pnlPicture"));
    pnlPicture->setGeometry(10, 70, 400, 300);
    imgPicture = new QLabel(pnlPicture);
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setGeometry(2, 2, 396, 296);
    imgPicture->setAlignment(Qt::AlignCenter);
    imgPicture->setPixmap(productPicture());

    pnlButton = new QFrame(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    pnlButton->setGeometry(420, 70, 170, 300);
    // Tops step by 40 (18, 58, 98), then skip one slot before About at 178; the last button ends
    // at 258 + 25 = 283, inside the 300-pixel-high panel.
    btnInstall = addButton("btnInstall", QStringLiteral("安装"), QStringLiteral("安装本软件"), 18);
    btnUnInstall = addButton("btnUnInstall", QStringLiteral("卸载"), QStringLiteral("卸载本软件"), 58);
    btnUpgrade = addButton("btnUpgrade", QStringLiteral("升级"), QStringLiteral("升级本软件"), 98);
    btnAbout = addButton("btnAbout", QStringLiteral("关于"), QStringLiteral("关于本软件"), 178);
    btnHelp = addButton("btnHelp", QStringLiteral("帮助"), QStringLiteral("帮助"), 218);
    btnExit = addButton("btnExit", QStringLiteral("退出"), QStringLiteral("退出程序"), 258);

    pnlWebsite = makeLink("pnlWebsite", QString::fromUtf8(kMakerName),
                          QStringLiteral("欢迎访问") + QString::fromUtf8(kMakerName) + QStringLiteral("网站"),
                          {470, 11, 120, 18}, this);
    pnlAuthor = makeLink("pnlAuthor", QStringLiteral("作者: ") + QString::fromUtf8(kAuthorName),
                         QStringLiteral("联系开发商"), {470, 29, 120, 18}, this);

    // Captured by value in the lambdas below, so each keeps its own copy after the constructor
    // returns.
    const QString webAddress = QString::fromUtf8(kWebAddress);
    // The script is looked up in the process's current directory at click time; if no such file
    // exists, the click does nothing.
    connect(btnInstall, &QPushButton::clicked, this, [] { runScript(QStringLiteral("install.sh")); });
    connect(btnUnInstall, &QPushButton::clicked, this, [] { runScript(QStringLiteral("uninstall.sh")); });
    // Upgrade, Help and the website link all open the same address.
    connect(btnUpgrade, &QPushButton::clicked, this, [webAddress] { openAddress(webAddress); });
    connect(btnHelp, &QPushButton::clicked, this, [webAddress] { openAddress(webAddress); });
    connect(pnlWebsite, &LinkPanel::clicked, this, [webAddress] { openAddress(webAddress); });
    connect(pnlAuthor, &LinkPanel::clicked, this, [] { openAddress(mailAddress()); });
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);

    // If there is no primary screen, the window keeps its default position; otherwise its centre
    // is moved onto the centre of the screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Parented to this window, so it lives as long as the window does; aboutBox hands out this
    // pointer.
    frmAbout = new TfrmAbout(this);
    connect(btnAbout, &QPushButton::clicked, frmAbout, &QDialog::exec);
}

// pnlButton must already exist. A left inset of 35 plus a width of 100 centres each button in the
// 170-wide panel (35 + 100 + 35 = 170).
QPushButton* TfrmMain::addButton(const char* name, const QString& caption, const QString& hint, int top)
{
    auto* button = new QPushButton(caption, pnlButton);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(35, top, 100, 25);
    button->setFont(classicFont(13));
    button->setToolTip(hint);
    return button;
}

}  // namespace qvsetup
