/*
 * Makes a QLabel act like a link: the constructor sets a hand cursor and plain text. Entering and
 * leaving the widget turn the underline on and off by changing a copy of the font. clicked fires
 * only when the left button is released inside the label, so dragging off it first cancels the
 * click. Each handler then passes the event on to QLabel.
 */
#include "link_panel.h"

#include <QMouseEvent>

namespace qvsetup {

LinkPanel::LinkPanel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void LinkPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void LinkPanel::enterEvent(QEnterEvent* event)
{
    setUnderlined(true);
    QLabel::enterEvent(event);
}

void LinkPanel::leaveEvent(QEvent* event)
{
    setUnderlined(false);
    QLabel::leaveEvent(event);
}

void LinkPanel::setUnderlined(bool underlined)
{
    QFont f = font();
    f.setUnderline(underlined);
    setFont(f);
}

}  // namespace qvsetup
