// Whether the runtime may act on a file that decides what code it runs (the
// registry, server libraries).
#pragma once

#include <string>

namespace qvcom {

// A file is trusted, as ssh trusts its files, when it and the folder holding it
// are owned by this process's user or by root and are not writable by group or
// others; a folder with the sticky bit (like /tmp) may be, since there no one
// else can replace a file they do not own. Symbolic links are followed first.
// Returns why the file at path is not trusted ("writable by group or others",
// "its folder /srv is owned by user 1001, ..."), or an empty string when it is.
std::string distrustReason(const std::string& path);

}  // namespace qvcom
