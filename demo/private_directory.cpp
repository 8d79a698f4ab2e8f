#include "private_directory.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace qvdemo {

namespace {

// The runtime directory as the XDG rules require it: absolute, a directory,
// owned by this user, closed to everyone else.
bool isPrivateDirectory(const QByteArray& path)
{
    if (!path.startsWith('/'))
        return false;
    struct stat info {};
    return stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

PrivateDirectory::PrivateDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (isPrivateDirectory(runtime)) {
        path_ = QString::fromLocal8Bit(runtime);
        return;
    }
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + "/imagedemo-XXXXXX");
    if (mkdtemp(pattern.data())) {  // mode 0700
        path_ = QFile::decodeName(pattern);
        made_ = true;
    }
}

PrivateDirectory::~PrivateDirectory()
{
    if (made_)
        QDir(path_).removeRecursively();
}

QString PrivateDirectory::filePath(const QString& name) const
{
    return path_.isEmpty() ? QString() : QDir(path_).filePath(name);
}

}  // namespace qvdemo
