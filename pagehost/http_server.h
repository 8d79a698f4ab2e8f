// pagehost serve: the pages and static files of a folder over HTTP/1.1.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http_edge.h"
#include "script_engine.h"

namespace pagehost {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::size_t maxRequestBytes = 1u << 20;
    EdgeLimits edge;
};

// Serves `folder` until SIGINT or SIGTERM; prints the address on standard
// output and one access log line per request on standard error. A stop lets
// the pages that run end within their time limit, and ends the process at
// most 2 s after that limit even if one has not. Returns the exit status.
int serve(const std::filesystem::path& folder, const ServerOptions& options, const ScriptLimits& limits);

// A request path as a file inside root (canonical), or nothing when the path
// has a segment that starts with "." (".", "..", ".env", ".git"), a NUL or
// backslash, or leads outside root through a symbolic link. The file need not
// exist.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root,
                                                   std::string_view requestPath);

// Text for a log line: control bytes, '"', '\\' and bytes that are not UTF-8
// become \xHH.
std::string logEscape(std::string_view text);

// Whether a numeric address is a loopback address (127.0.0.0/8, ::1, or
// 127.x.x.x mapped into IPv6).
bool isLoopbackAddress(std::string_view address);

// The media type for a file name's extension ("application/octet-stream" when unknown).
const char* mediaTypeFor(const std::filesystem::path& file);

}  // namespace pagehost
