// A text that reads as a link: navy, a hand cursor, underlined under the
// mouse; clicked() when the left button is released over it.
#pragma once

#include <QLabel>

namespace qvsetup {

class LinkPanel : public QLabel {
    Q_OBJECT
public:
    explicit LinkPanel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setUnderlined(bool underlined);
};

}  // namespace qvsetup
