// pagehost serve: the pages and static files of a folder over HTTP/1.1.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "script_engine.h"

namespace pagehost {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8080;  // 0: any free port
    int threads = 8;
    std::size_t maxRequestBytes = 1u << 20;
};

// Serves `folder` until SIGINT or SIGTERM; prints the address on standard
// output and one access log line per request on standard error. Returns the
// exit status.
int serve(const std::filesystem::path& folder, const ServerOptions& options,
          const ScriptLimits& limits);

// A request path as a file inside root (canonical), or nothing when the path
// has a "." or ".." segment, a NUL or backslash, or leads outside root through
// a symbolic link. The file need not exist.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root,
                                                   std::string_view requestPath);

// The media type for a file name's extension ("application/octet-stream" when unknown).
const char* mediaTypeFor(const std::filesystem::path& file);

}  // namespace pagehost
