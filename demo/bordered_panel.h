// A panel as the classic toolkit draws one with a single border: a one-pixel
// frame around a client area with a raised bevel and an optional caption.
// Children belong in client(), whose coordinates are those the layout gives.
#pragma once

#include <QWidget>

namespace qvdemo {

class BorderedPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit BorderedPanel(QWidget* parent = nullptr);

    QWidget* client() const;
    // Drawn left-aligned and vertically centred in the client area.
    void setCaption(const QString& caption);
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Client;
    Client* client_;
};

}  // namespace qvdemo
