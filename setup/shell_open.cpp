#include "shell_open.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace qvsetup {

void runScript(const QString& name)
{
    const QFileInfo script(QDir::current(), name);
    if (!script.isFile())
        return;
    QProcess::startDetached(QStringLiteral("/bin/sh"), {script.absoluteFilePath()}, QDir::currentPath());
}

QUrl addressUrl(const QString& address)
{
    // "host:8080" would parse as the scheme "host": only "://" or a mail
    // address counts as a scheme here.
    if (address.contains(QStringLiteral("://")) ||
        address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
        return QUrl(address);
    return QUrl(QStringLiteral("https://") + address);
}

void openAddress(const QString& address)
{
    QDesktopServices::openUrl(addressUrl(address));
}

}  // namespace qvsetup
