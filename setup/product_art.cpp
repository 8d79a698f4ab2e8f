/*
 * Paints the setup windows' artwork with QPainter instead of loading image files. productPicture
 * draws a 396 x 296 banner: a vertical blue gradient, translucent circles, shadowed product text,
 * a feature list and a small chart card. productIcon draws a 36 x 35 rounded tile with a sun,
 * hills and the letters "qv". Each call paints a new pixmap and nothing is cached. pictureFont,
 * drawShadowedText and drawChartCard are file-local helpers that share the colour constants below.
 */
#include "product_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qvsetup {

namespace {

// File-local colours; kNavy here is a darker navy than the one main_form.cpp uses for its title
// text.
const QColor kLightBlue(0xBA, 0xC4, 0xE7);
const QColor kDeepBlue(0x51, 0x66, 0xBD);
const QColor kNavy(0x00, 0x00, 0x66);

// Families are tried in order, so the second supplies the Chinese glyphs the first lacks. The size
// is given in pixels so text fits the fixed pixmap regardless of screen resolution.
QFont pictureFont(int pixelSize, bool bold, bool italic = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// A translucent black copy is drawn 2 pixels right and down first, then the coloured text on top;
// reversing the order would cover the text with its shadow.
void drawShadowedText(QPainter& painter, QPointF at, const QString& text, const QColor& colour)
{
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(at + QPointF(2, 2), text);
    painter.setPen(colour);
    painter.drawText(at, text);
}

// A small bar chart with a trend line, as pages draw them with the component.
void drawChartCard(QPainter& painter, const QRectF& card)
{
    // The shadow is the card shifted by 3,3 and drawn first, so the card hides all of it except a
    // rim at the right and bottom.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawRoundedRect(card.translated(3, 3), 8, 8);
    QLinearGradient paper(card.topLeft(), card.bottomLeft());
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(0xE8, 0xEE, 0xFA));
    painter.setBrush(paper);
    painter.setPen(QPen(kNavy, 1));
    painter.drawRoundedRect(card, 8, 8);

    // A 14-pixel inset: the 172 x 140 card gives a 144 x 112 plot area.
    const QRectF plot = card.adjusted(14, 14, -14, -14);
    painter.setPen(QPen(QColor(0x94, 0xB7, 0xEB), 1, Qt::DotLine));
    for (int i = 1; i <= 3; ++i) {
        // Gridlines sit at a quarter, half and three quarters of the height; with a 112-pixel
        // plot, that is 28, 56 and 84 pixels above the bottom.
        const qreal y = plot.bottom() - plot.height() * i / 4;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    const qreal heights[] = {0.35, 0.55, 0.45, 0.75, 0.9};
    const QColor colours[] = {QColor(0x51, 0x66, 0xBD), QColor(0x94, 0xB7, 0xEB), QColor(0xCC, 0x00, 0x00),
                              QColor(0x51, 0x66, 0xBD), QColor(0xF0, 0xA0, 0x30)};
    // slot = 144 / 5 = 28.8. Each bar starts 20% into its slot and is 60% wide (about 17.3
    // pixels), leaving equal gaps on both sides. Its height is heights[i] of the plot, so 0.9
    // gives about 100.8 pixels.
    const qreal slot = plot.width() / 5;
    QPolygonF trend;
    for (int i = 0; i < 5; ++i) {
        const QRectF bar(plot.left() + i * slot + slot * 0.2, plot.bottom() - plot.height() * heights[i],
                         slot * 0.6, plot.height() * heights[i]);
        painter.setPen(QPen(kNavy, 1));
        painter.setBrush(colours[i]);
        painter.drawRect(bar);
        // Each trend point sits 8 pixels above the centre of its bar's top, so the line follows
        // the bar heights.
        trend << QPointF(bar.center().x(), bar.top() - 8);
    }
    painter.setPen(QPen(kNavy, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(trend);
    // Markers are drawn after the polyline with a white fill, so each circle covers a joint of the
    // line.
    painter.setBrush(Qt::white);
    for (const QPointF& p : trend)
        painter.drawEllipse(p, 3, 3);
}

}  // namespace

QPixmap productPicture()
{
    // Same size as the main window's picture label, so the label shows it without scaling. The
    // gradient fills every pixel, so no transparent fill is needed first.
    QPixmap picture(396, 296);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, kLightBlue);
    sky.setColorAt(1, kDeepBlue);
    painter.fillRect(picture.rect(), sky);

    // No outline, and an alpha of 40 out of 255, so the circles only lighten the gradient; the
    // parts that lie outside the pixmap are clipped.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(QPointF(330, 40), 120, 120);
    painter.drawEllipse(QPointF(40, 300), 110, 90);

    painter.setFont(pictureFont(46, true, true));
    drawShadowedText(painter, {24, 70}, QStringLiteral("qvImage"), Qt::white);
    painter.setFont(pictureFont(20, true));
    drawShadowedText(painter, {28, 104}, QStringLiteral("图像处理组件  v3.3"), kNavy);

    painter.setFont(pictureFont(14, false));
    const QString features[] = {QStringLiteral("● 绘图与文字"), QStringLiteral("● 渐变与特效"),
                                QStringLiteral("● 色彩与几何"), QStringLiteral("● BMP PNG GIF JPEG")};
    // drawText with a point places the baseline there, so the four lines sit at baselines 150,
    // 176, 202 and 228.
    qreal y = 150;
    for (const QString& feature : features) {
        drawShadowedText(painter, {30, y}, feature, Qt::white);
        y += 26;
    }

    // The card covers x 200 to 372 and y 130 to 270, leaving room inside the 396 x 296 pixmap for
    // its 3-pixel shadow.
    drawChartCard(painter, QRectF(200, 130, 172, 140));
    return picture;
}

QPixmap productIcon()
{
    QPixmap icon(36, 35);
    // The rounded corners leave pixels unpainted, so the pixmap is cleared to transparent first
    // rather than keeping undefined contents.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 35);
    face.setColorAt(0, kDeepBlue.lighter(130));
    face.setColorAt(1, kNavy);
    painter.setPen(QPen(kNavy, 1));
    painter.setBrush(face);
    // The half-pixel offset centres the 1-pixel outline on pixel centres, which keeps it sharp.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 35, 34), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF0, 0xA0, 0x30));
    painter.drawEllipse(QPointF(27, 9), 4.5, 4.5);
    painter.setBrush(QColor(0x94, 0xB7, 0xEB));
    // The hills polygon runs along y 31 and is closed back to its start, so it fills as one shape.
    QPainterPath hills;
    hills.moveTo(3, 31);
    hills.lineTo(13, 19);
    hills.lineTo(19, 25);
    hills.lineTo(25, 18);
    hills.lineTo(33, 31);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.setFont(pictureFont(13, true, true));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(3, 2, 22, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("qv"));
    return icon;
}

}  // namespace qvsetup
