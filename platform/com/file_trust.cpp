// Ownership and permission checks of the files the runtime acts on.
#include "file_trust.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qvcom {

namespace {

// Why one file or folder is not trusted ("writable by group or others"), or an
// empty string.
std::string ownerOrModeProblem(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::string("cannot be examined: ") + std::strerror(errno);
    const uid_t user = ::geteuid();
    if (info.st_uid != user && info.st_uid != 0)
        return "owned by user " + std::to_string(info.st_uid) + ", neither this user (" +
               std::to_string(user) + ") nor root";
    const bool stickyFolder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !stickyFolder)
        return "writable by group or others";
    return {};
}

}  // namespace

std::string distrustReason(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return std::string("cannot be resolved: ") + std::strerror(errno);
    const std::string file = resolved;
    if (std::string problem = ownerOrModeProblem(file); !problem.empty())
        return file == path ? problem : "its target " + file + " is " + problem;
    const std::string folder = file.substr(0, std::max<std::size_t>(file.rfind('/'), 1));
    if (std::string problem = ownerOrModeProblem(folder); !problem.empty())
        return "its folder " + folder + " is " + problem;
    return {};
}

}  // namespace qvcom
