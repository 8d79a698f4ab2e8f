// A directory that only the current user can reach, for the demo's temporary
// picture: $XDG_RUNTIME_DIR when it is a usable private directory, else a
// fresh one made with mkdtemp and removed again with everything in it.
#pragma once

#include <QString>

namespace qvdemo {

class PrivateDirectory {
public:
    PrivateDirectory();
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    // Empty when no private directory could be had.
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const;

private:
    QString path_;
    bool made_ = false;
};

}  // namespace qvdemo
