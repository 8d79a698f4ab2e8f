/*
 * Draws a panel with two widgets. The outer one paints a one-pixel frame in the shadow colour and,
 * on every resize, keeps the inner Client inset one pixel on each side. The Client paints a bevel,
 * light on the top and left and dark on the bottom and right, with the caption over it.
 */
#include "bordered_panel.h"

#include <QPainter>

namespace qvdemo {

class BorderedPanel::Client : public QWidget {
public:
    using QWidget::QWidget;
    QString caption;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        if (!caption.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            // The text box is inset one pixel so the caption never covers the bevel lines.
            painter.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter, caption);
        }
    }
};

BorderedPanel::BorderedPanel(QWidget* parent) : QWidget(parent), client_(new Client(this)) {}

QWidget* BorderedPanel::client() const
{
    return client_;
}

void BorderedPanel::setCaption(const QString& caption)
{
    client_->caption = caption;
    // Only the client shows the caption, so only the client is repainted.
    client_->update();
}

QString BorderedPanel::caption() const
{
    return client_->caption;
}

void BorderedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Shadow));
    // With a one-pixel pen, drawRect covers width + 1 by height + 1 pixels, so the rectangle is
    // shrunk by one to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void BorderedPanel::resizeEvent(QResizeEvent*)
{
    client_->setGeometry(rect().adjusted(1, 1, -1, -1));
}

}  // namespace qvdemo
