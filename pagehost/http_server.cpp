// The HTTP face of the page host. Each connection is served on one thread of
// the pool; a page runs on that thread, which is its own apartment.
#include "http_server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "apartment.h"
#include "page.h"
#include "page_error.h"
#include "page_objects.h"

namespace pagehost {

namespace {

namespace fs = std::filesystem;

// Compares the paths as text, without touching the disk, so both must already be canonical.
// "/srv/site/a" against "/srv/site" gives "a" and passes. "/srv/other" gives "../other" and fails.
// The root itself gives "." and passes, and an empty result fails.
bool isInside(const fs::path& path, const fs::path& root)
{
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// The result includes the dot, and each byte is lowered on its own: "Page.ASP" gives ".asp", and a
// name with no extension gives "". The cast to unsigned char keeps bytes above 0x7F from reaching
// tolower as negative values.
std::string lowerExtension(const fs::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The apartment of a pool thread, made on its first page and ended with the thread.
void enterApartment()
{
    // There is one optional per thread. The first call on a thread emplaces the apartment, later
    // calls on that thread find it and do nothing, and the thread's exit destroys it.
    thread_local std::optional<Apartment> apartment;
    if (!apartment)
        apartment.emplace();
}

// Returns everything after the first '?', without the '?': "/a.asp?x=1&y=2" gives "x=1&y=2", while
// "/a.asp?" and "/a.asp" give "".
std::string queryStringOf(const httplib::Request& request)
{
    const std::size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

NameValueList serverVariablesOf(const httplib::Request& request, const ServerOptions& options)
{
    // A port is dropped from Host only when no ']' follows the last colon. "site:8080" becomes
    // "site" and "[::1]:8080" becomes "[::1]", while a bare "[::1]" stays whole because its last
    // colon lies inside the brackets.
    std::string host = request.get_header_value("Host");
    if (const std::size_t colon = host.rfind(':');
        colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.erase(colon);
    NameValueList variables = {
        {"SERVER_NAME", host.empty() ? options.bindAddress : host},
        {"SERVER_PORT", std::to_string(request.local_port)},
        {"SERVER_PROTOCOL", request.version},
        {"REMOTE_ADDR", request.remote_addr},
        {"REMOTE_HOST", request.remote_addr},
        {"REMOTE_PORT", std::to_string(request.remote_port)},
        {"CONTENT_TYPE", request.get_header_value("Content-Type")},
        {"HTTP_USER_AGENT", request.get_header_value("User-Agent")},
    };
    // Every request header is added again in CGI form, upper-cased with '-' as '_', so
    // "Accept-Language" becomes HTTP_ACCEPT_LANGUAGE. A header sent twice gives two entries, and
    // User-Agent is skipped because the list above already holds it.
    for (const auto& [name, value] : request.headers) {
        std::string key = "HTTP_";
        for (char c : name)
            key += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (key != "HTTP_USER_AGENT")
            variables.emplace_back(std::move(key), value);
    }
    return variables;
}

std::string errorPage(int status, const std::string& title, const std::string& detail)
{
    // Only the title is HTML-encoded; detail goes in as it stands, so callers must pass markup
    // they have already encoded.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + std::to_string(status) + " " +
           htmlEncode(title) + "</title></head>\n<body><h1>" + htmlEncode(title) + "</h1>\n" + detail +
           "</body></html>\n";
}

// The details of a script error (page, line, source text, description) go to
// clients on this machine only; others learn the error's id, which the log
// line with the details carries too.
std::string scriptErrorPage(const PageError& error, const std::string& id, bool details)
{
    std::string detail;
    if (details) {
        detail = "<p>Page <code>" + htmlEncode(error.page()) + "</code>";
        if (error.line() > 0)
            detail += ", line " + std::to_string(error.line());
        detail += "</p>\n";
        if (!error.sourceLine().empty())
            detail += "<pre>" + htmlEncode(error.sourceLine()) + "</pre>\n";
        detail += "<p>" + htmlEncode(error.description()) + "</p>\n";
    } else {
        detail = "<p>The page failed. Its details are in the server's log.</p>\n";
    }
    // The id appears in both forms, so a remote client can quote it and the matching line on
    // standard error can be found.
    detail += "<p>Error id <code>" + id + "</code></p>\n";
    return errorPage(500, "Script error", detail);
}

bool showsErrorDetails(const httplib::Request& request)
{
    // A request carrying any forwarding header counts as remote even when it comes from a loopback
    // address, because a proxy on this machine would otherwise make every client it relays look
    // local.
    return isLoopbackAddress(request.remote_addr) && !request.has_header("Forwarded") &&
           !request.has_header("X-Forwarded-For") && !request.has_header("X-Real-IP");
}

// Ids of script errors: a random start per process, then counted.
std::string nextErrorId()
{
    // Static locals are initialized once, even under several threads, and the atomic increment
    // gives each call its own count. The sum wraps modulo 2^32, so a start of fffffffe yields
    // fffffffe, ffffffff, then 00000000. Eight hex digits and a NUL fit in the buffer.
    static const std::uint32_t start = std::random_device{}();
    static std::atomic<std::uint32_t> count{0};
    char id[16];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(start + count++));
    return id;
}

void sendError(httplib::Response& response, int status, const std::string& title,
               const std::string& detail = {})
{
    // Here detail is plain text: it is encoded and wrapped in a paragraph, and an empty detail
    // leaves only the title.
    response.status = status;
    response.set_content(
        errorPage(status, title, detail.empty() ? "" : "<p>" + htmlEncode(detail) + "</p>\n"),
        "text/html; charset=utf-8");
}

// One instance lives in serve, and every request thread reaches it by reference; pages is handed
// to runPage on each run.
struct ServeContext {
    fs::path root;
    ServerOptions options;
    ScriptLimits limits;
    PageCache pages;
};

void runPageFor(const httplib::Request& request, httplib::Response& response, const fs::path& file,
                ServeContext& site)
{
    PageRequest page;
    page.pageFile = file;
    page.pageName = request.path;
    page.siteRoot = site.root;
    page.method = request.method;
    page.queryString = queryStringOf(request);
    const std::string contentType = request.get_header_value("Content-Type");
    // The body reaches the page only for a POST whose Content-Type begins with the urlencoded
    // type. rfind at 0 is a prefix test, so a trailing "; charset=utf-8" still matches; every
    // other case leaves form empty.
    if (request.method == "POST" && contentType.rfind("application/x-www-form-urlencoded", 0) == 0)
        page.form = request.body;
    page.serverVariables = serverVariablesOf(request, site.options);

    PageOutput output;
    try {
        // This sits inside the try, so a PageError from making the apartment is answered like one
        // from the page. Other exceptions leave this function and reach the exception handler set
        // in serve.
        enterApartment();
        output = runPage(page, site.limits, &site.pages);
    } catch (const PageError& error) {
        const std::string id = nextErrorId();
        std::cerr << "pagehost: error " + id + ": " + logEscape(error.what()) + "\n";
        response.status = 500;
        response.set_content(scriptErrorPage(error, id, showsErrorDetails(request)),
                             "text/html; charset=utf-8");
        return;
    }
    // The first three characters of the page's status line are taken as its code, so "302 Found"
    // gives 302. A status that does not begin with digits makes stoi throw, which ends in serve's
    // exception handler as a 500.
    response.status = std::stoi(output.status.substr(0, 3));
    for (const auto& [name, value] : output.headers)
        response.set_header(name.c_str(), value);
    // These answers have no body, whatever the page wrote.
    if (response.status == 204 || response.status == 304)
        return;
    response.set_content(std::move(output.body), output.contentType.c_str());
}

// One range of a file is served; a request for several gets the whole file.
void sendStaticFile(const httplib::Request& request, httplib::Response& response, const fs::path& file)
{
    // The whole file is read into memory before any range is cut from it. A file that cannot be
    // opened leaves `in` failed and is answered with 403.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) {
        sendError(response, 403, "Forbidden", "The file cannot be read.");
        return;
    }
    std::string body = std::move(content).str();
    response.set_header("Accept-Ranges", "bytes");
    httplib::Ranges ranges;
    if (request.has_header("Range") &&
        httplib::detail::parse_range_header(request.get_header_value("Range"), ranges) &&
        ranges.size() == 1) {
        const auto size = static_cast<long long>(body.size());
        // parse_range_header marks an absent bound with a negative number. For a 1000-byte file,
        // "bytes=-300" becomes 700-999 and "bytes=200-" becomes 200-999. "bytes=900-5000" is cut
        // to 900-999, and "bytes=1000-" fails the test below.
        auto [first, last] = ranges.front();
        if (first < 0) {  // the last `last` bytes
            first = std::max<long long>(0, size - last);
            last = size - 1;
        } else if (last < 0 || last >= size) {
            last = size - 1;
        }
        // An unsatisfiable range gets 416 with the full size and no body. An empty file answers
        // 416 to every single range, because first is never below a size of 0.
        if (first >= size || first > last) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                 "/" + std::to_string(size));
        body = body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    } else {
        response.status = 200;
    }
    response.set_content(std::move(body), mediaTypeFor(file));
}

// The path of a folder with a '/' at its end: runs of '/' become one, so that
// the redirect can never name another host ("//host/").
std::string folderLocation(std::string_view path)
{
    // Bytes other than letters, digits and these marks become %XX in upper-case hex, '%' included,
    // so "a b" gives "a%20b". "//evil/x" becomes "/evil/x/" and "/docs" becomes "/docs/".
    static const std::string_view keep = "-._~!$&'()*+,;=:@";
    static const char hex[] = "0123456789ABCDEF";
    std::string location = "/";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == '/') {
            if (location.back() != '/')
                location += '/';
        } else if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            location += static_cast<char>(c);
        } else {
            location += '%';
            location += hex[c >> 4];
            location += hex[c & 15];
        }
    }
    if (location.back() != '/')
        location += '/';
    return location;
}

void handle(ServeContext& site, const httplib::Request& request, httplib::Response& response)
{
    // resolveInside refuses dot segments, NUL, backslash and escapes from root; all of these are
    // answered with 404, like a missing file.
    std::optional<fs::path> file = resolveInside(site.root, request.path);
    if (!file) {
        sendError(response, 404, "Not Found");
        return;
    }
    std::error_code error;
    // The error_code overloads turn a failed stat into false instead of an exception, so entries
    // that cannot be examined also end as 404.
    if (fs::is_directory(*file, error)) {
        // A folder is served only at a path ending in '/'. Any other path gets a 301 to that form,
        // so relative links in the default page resolve against the folder.
        if (request.path.empty() || request.path.back() != '/') {
            response.set_redirect(folderLocation(request.path), 301);
            return;
        }
        // The names are tried in this order, and the first regular file wins. It is resolved again
        // through resolveInside, so a default that links out of root gives 404 rather than falling
        // through to the next name.
        const char* defaults[] = {"default.asp", "index.asp", "index.html", "index.htm"};
        std::optional<fs::path> found;
        for (const char* name : defaults)
            if (fs::is_regular_file(*file / name, error)) {
                found = resolveInside(site.root, request.path + name);
                break;
            }
        if (!found) {
            sendError(response, 404, "Not Found");
            return;
        }
        file = found;
    }
    if (!fs::is_regular_file(*file, error)) {
        sendError(response, 404, "Not Found");
        return;
    }
    // An .asp page runs for every routed method, but static files take only GET and HEAD, so a
    // POST to one gets 405.
    if (lowerExtension(*file) == ".asp") {
        runPageFor(request, response, *file, site);
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        sendError(response, 405, "Method Not Allowed");
        return;
    }
    sendStaticFile(request, response, *file);
}

std::mutex logMutex;
// The pre-routing handler in serve sets this and logRequest reads it. Because it is thread_local,
// each thread times only the request it is handling.
thread_local std::chrono::steady_clock::time_point requestStart;

void logRequest(const httplib::Request& request, const httplib::Response& response)
{
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &local);
    char line[160];
    // Builds a line in common log format: the address, two dashes, the local time, the quoted
    // request line, the status, the body size and the time taken. Method, target and version come
    // from the client and are escaped, and the mutex keeps lines from different threads whole.
    std::snprintf(line, sizeof line, "\" %d %zu %.1fms\n", response.status, response.body.size(), ms);
    std::string entry = request.remote_addr + " - - [" + when + "] \"" + logEscape(request.method) + " " +
                        logEscape(request.target) + " " + logEscape(request.version) + line;
    const std::lock_guard<std::mutex> lock(logMutex);
    std::fputs(entry.c_str(), stderr);
}

}  // namespace

std::optional<fs::path> resolveInside(const fs::path& root, std::string_view requestPath)
{
    fs::path relative;
    std::size_t at = 0;
    // Splits on '/', and the `<=` lets the piece after the last slash count too. "/a//b/" gives
    // "a" and "b" because empty pieces are skipped, and "/" gives no piece, which resolves to root
    // itself.
    while (at <= requestPath.size()) {
        const std::size_t slash = std::min(requestPath.find('/', at), requestPath.size());
        const std::string_view segment = requestPath.substr(at, slash - at);
        at = slash + 1;
        if (segment.empty())
            continue;
        // The two-character view puts '\0' into the set; a one-argument view would stop at the NUL
        // and hold only the backslash.
        if (segment.front() == '.' ||
            segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
            return std::nullopt;
        relative /= fs::path(std::string(segment));
    }
    std::error_code error;
    // weakly_canonical follows symbolic links along the part of the path that exists and
    // normalizes the rest, so isInside catches a link that leads out of root.
    const fs::path resolved = fs::weakly_canonical(root / relative, error);
    if (error || !isInside(resolved, root))
        return std::nullopt;
    return resolved;
}

std::string logEscape(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    // Bytes are judged one sequence at a time. A valid sequence is copied whole, while a failing
    // lead byte is escaped alone and the next byte is judged afresh. "é" (C3 A9) is kept, C3
    // followed by 'A' gives "\xc3A", and C2 85 gives "\xc2\x85".
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        auto byte = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        // The length of a well-formed UTF-8 sequence here (no overlong forms,
        // surrogates or C1 controls), or 0.
        std::size_t length = 0;
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            length = 1;
        else if (c == 0xC2 && byte(1) >= 0xA0 && byte(1) <= 0xBF)
            length = 2;
        else if (c >= 0xC3 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = (c == 0xE0 && byte(1) < 0xA0) || (c == 0xED && byte(1) > 0x9F) ? 0 : 3;
        else if (c >= 0xF0 && c <= 0xF4)
            length = (c == 0xF0 && byte(1) < 0x90) || (c == 0xF4 && byte(1) > 0x8F) ? 0 : 4;
        // byte() reads 0 past the end, which is not a continuation byte, so a sequence cut off by
        // the end of the text is escaped. The bytes C0, C1, F5 and above, and lone continuation
        // bytes, never get a length.
        for (std::size_t k = 1; k < length; ++k)
            if ((byte(k) & 0xC0) != 0x80)
                length = 0;
        if (length == 0) {
            escape(c);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

bool isLoopbackAddress(std::string_view address)
{
    if (address.rfind("::ffff:", 0) == 0)
        address.remove_prefix(7);
    return address == "::1" || address.rfind("127.", 0) == 0;
}

const char* mediaTypeFor(const fs::path& file)
{
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".bmp", "image/bmp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},
        {".webp", "image/webp"},
        {".wmf", "image/wmf"},
        {".emf", "image/emf"},
        {".pdf", "application/pdf"},
        {".wasm", "application/wasm"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
    };
    // The lowered extension is compared, so "LOGO.PNG" gets image/png. The returned pointers are
    // string literals, valid for the whole run.
    const std::string extension = lowerExtension(file);
    for (const auto& [ext, type] : types)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}

int serve(const fs::path& folder, const ServerOptions& options, const ScriptLimits& limits)
{
    std::error_code error;
    // The root is made canonical because resolveInside compares canonical paths against it; a
    // missing folder sets error and the function returns 2.
    ServeContext site{fs::canonical(folder, error), options, limits, {}};
    if (error || !fs::is_directory(site.root)) {
        std::cerr << "pagehost: \"" << folder.string() << "\" is not a folder that can be served\n";
        return 2;
    }

    // SIGINT and SIGTERM are taken by one thread that stops the server; every
    // other thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before the server is made, so threads started later inherit the mask
    // and the stopper's sigwait is the only taker. SIGPIPE is ignored so that a write to a socket
    // the client has closed fails with an error instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    EdgeServer server(options.edge);
    server.set_payload_max_length(options.maxRequestBytes);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        // Returning Unhandled lets routing go on to the handlers below; this handler only starts
        // the clock.
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // cpp-httplib gives every empty answer "Content-Length: 0"; these must have none.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.status == 204 || response.status == 304)
            response.headers.erase("Content-Length");
    });
    // The handler holds site by reference, so site must outlive every request. serve waits for
    // running requests, or exits the process, before site goes out of scope.
    const auto handler = [&site](const httplib::Request& request, httplib::Response& response) {
        handle(site, request, response);
    };
    // ".*" matches every path, so this one handler sees every GET and POST; cpp-httplib also
    // routes HEAD to the GET handlers.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
            // Any exception a handler lets out, including non-standard ones, is logged and
            // answered with a bare 500; its text never reaches the client.
            std::string what = "unknown failure";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::cerr << "pagehost: " << what << "\n";
            sendError(response, 500, "Internal Server Error");
        });
    server.set_logger(logRequest);

    // With port 0 the system picks a free port and bind_to_any_port returns it, so the message
    // below shows the real port. A failure of either bind becomes -1.
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.bindAddress);
        if (port < 0)
            port = -1;
    } else if (!server.bind_to_port(options.bindAddress, port)) {
        port = -1;
    }
    if (port < 0) {
        std::cerr << "pagehost: cannot listen on " << options.bindAddress << ":" << options.port << "\n";
        return 1;
    }
    const bool ipv6 = options.bindAddress.find(':') != std::string::npos;
    std::cout << "Serving " << site.root.string() << " at http://"
              << (ipv6 ? "[" + options.bindAddress + "]" : options.bindAddress) << ":" << port << "/"
              << std::endl;

    std::thread stopper([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // sigwait has taken a pending SIGINT or SIGTERM, and beginStop then makes
        // listen_after_bind return on the main thread.
        server.beginStop();
    });
    const bool listened = server.listen_after_bind();
    // The server stopped on its own (not through a signal): wake the stopper.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // Running pages get their time limit and 2 s more; a page stuck where the
    // limit cannot reach it does not keep the process.
    const auto grace = limits.timeLimit + std::chrono::seconds(2);
    // std::_Exit ends the process without running destructors, so server and site are not torn
    // down under a page that still runs. With a time limit of 0, the grace is 2 s.
    if (!server.waitForRequests(grace)) {
        std::cerr << "pagehost: a page still ran " << grace.count() / 1000.0
                  << " s after the stop; the server ends without it\n";
        std::_Exit(1);
    }
    // Returns 1 when listen_after_bind reported failure, even after the wait for requests
    // succeeded.
    return listened ? 0 : 1;
}

}  // namespace pagehost
