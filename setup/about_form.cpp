#include "about_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "classic_font.h"
#include "link_panel.h"
#include "maker.h"
#include "product_art.h"

namespace qvsetup {

namespace {

const QColor kNavy(0x00, 0x00, 0x80);

QLabel* makeLabel(QLabel* label, const char* name, QRect geometry, const QFont& font)
{
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setFont(font);
    return label;
}

void paintNavy(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, kNavy);
    widget->setPalette(palette);
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("关于") + QString::fromUtf8(kProductTitle));
    setFixedSize(380, 210);
    // setPointSize replaces the pixel size set by classicFont, so the dialog's default font is the
    // classic families at 8 points.
    QFont defaultFont = classicFont(11);
    defaultFont.setPointSize(8);
    setFont(defaultFont);

    // The icon label takes the dialog's own font through font(), as set just before.
    imgIcon = makeLabel(new QLabel(this), "imgIcon", {16, 16, 36, 35}, font());
    imgIcon->setPixmap(productIcon());

    lblProduct = makeLabel(new QLabel(QString::fromUtf8(kProductTitle).trimmed(), this), "lblProduct",
                           {64, 14, 300, 22}, classicFont(15, true));
    paintNavy(lblProduct);
    lblVersion = makeLabel(new QLabel(QStringLiteral("版本 v3.3 ( build 20100315 )"), this), "lblVersion",
                           {64, 38, 300, 18}, classicFont(12));
    lblCopyright = makeLabel(new QLabel(QStringLiteral("Copyright © ") + QString::fromUtf8(kMakerName) +
                                            QStringLiteral("  保留所有权利"),
                                        this),
                             "lblCopyright", {64, 58, 300, 18}, classicFont(12));

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("bvlAbout"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(16, 88, 348, 2);

    // LinkPanel is a QLabel, so makeLabel accepts it; its return value is dropped because
    // lblWebsite already holds the pointer.
    lblWebsite = new LinkPanel(QStringLiteral("网站: https://") + QString::fromUtf8(kWebAddress), this);
    makeLabel(lblWebsite, "lblWebsite", {64, 102, 300, 18}, classicFont(13));
    lblWebsite->setToolTip(QStringLiteral("欢迎访问") + QString::fromUtf8(kMakerName) +
                           QStringLiteral("网站"));
    // The palette is changed after makeLabel, and setFont does not reset the palette, so the navy
    // colour stays.
    paintNavy(lblWebsite);
    lblMail = new LinkPanel(QStringLiteral("邮件: ") + QString::fromUtf8(kMailAddress), this);
    makeLabel(lblMail, "lblMail", {64, 124, 300, 18}, classicFont(13));
    lblMail->setToolTip(QStringLiteral("联系开发商"));
    paintNavy(lblMail);

    B_Close = new QPushButton(QStringLiteral("关闭"), this);
    B_Close->setObjectName(QStringLiteral("B_Close"));
    B_Close->setGeometry(264, 166, 100, 25);
    B_Close->setFont(classicFont(13));
    // As the default button, Close is pressed by the Enter key.
    B_Close->setDefault(true);
    // accept closes the dialog with the Accepted result.
    connect(B_Close, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qvsetup
