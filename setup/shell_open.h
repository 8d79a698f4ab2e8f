// What the windows hand to the desktop: the install scripts, run from the
// process's current directory, and web and mail addresses. Nothing is
// reported: a missing script or a desktop without a handler changes nothing.
#pragma once

#include <QString>
#include <QUrl>

namespace qvsetup {

// Starts `/bin/sh NAME` detached, in the current directory, if NAME is a file
// there. Each call starts another run; nothing waits for it.
void runScript(const QString& name);

// Addresses with "://" and "mailto:" addresses stay as they are; anything else
// is a bare host name ("example.org", "example.org:8080") and gets "https://".
QUrl addressUrl(const QString& address);

// Opens the address with the desktop's handler for it.
void openAddress(const QString& address);

}  // namespace qvsetup
