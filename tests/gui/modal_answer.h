// Answers the modal windows that a click opens while the test waits for the
// click to return: message boxes are recorded and closed, a file dialog gets
// the name the test chose (or is cancelled), and any other modal window is
// handed to a function of the test.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace qvtest {

struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

class ModalAnswer : public QObject {
public:
    ModalAnswer()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }

    // The file the next save dialog accepts; an empty name cancels it.
    void chooseFile(const QString& name) { fileName_ = name; }
    // Called with any other modal window; it must close it.
    void onOtherWindow(std::function<void(QWidget*)> handle) { other_ = std::move(handle); }

    QList<ShownBox> boxes;
    int dialogs = 0;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            box->done(QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (fileName_.isEmpty()) {
                ++dialogs;
                dialog->reject();
                return;
            }
            // Typed as a person would: selectFile() leaves the name field
            // alone while it has the focus.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(fileName_);
            if (dialog->selectedFiles() == QStringList{fileName_}) {
                ++dialogs;
                static_cast<QDialog*>(dialog)->accept();  // public there
            }
        } else if (other_) {
            other_(modal);
        }
    }

    QTimer timer_;
    QString fileName_;
    std::function<void(QWidget*)> other_;
};

}  // namespace qvtest
