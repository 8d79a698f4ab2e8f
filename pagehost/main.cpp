// pagehost: runs JavaScript and VBScript .asp pages, once from the command line or served over HTTP.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apartment.h"
#include "http_server.h"
#include "malloc_policy.h"
#include "page.h"
#include "page_error.h"

namespace {

// Printed unchanged to standard output by --help or -h, which exit with status 0 before the rest
// of the arguments are checked.
constexpr const char* kUsage = R"(Usage:
  pagehost run PAGE [--query STRING] [limits]
  pagehost serve DIR [--port N] [--bind ADDRESS] [--threads N] [connection limits]
                     [limits]
  pagehost --help

run    runs PAGE (an .asp page in JavaScript or VBScript) once as a GET
       request and writes exactly the response body to standard output. A
       script error goes to standard error and the exit status is 1.
       --query STRING     the query string, for example "a=1&b=2"
serve  serves the .asp pages and static files of DIR over HTTP/1.1, each page
       run on the thread of its request. SIGTERM or SIGINT stops it: running
       pages may end within their time limit; 2 s after it the server ends.
       --port N           port to listen on (default 8080; 0 picks a free one)
       --bind ADDRESS     address to listen on (default 127.0.0.1)
       --threads N        requests served at once (default 8)

Connection limits of serve:
  --max-request-kib KIB       largest request body (default 1024; more: 413)
  --max-header-kib KIB        request line and headers together (default 32; more: 431)
  --max-headers N             headers of a request (default 100; more: 431)
  --request-timeout SECONDS   time for a request's headers to arrive, and again
                              for its body (default 10)
  --keep-alive-timeout SECONDS  time an open connection waits for its next
                              request (default 5)
  --max-connections N         open connections (default 512; more: 503)

Limits of every page:
  --timeout SECONDS       running time of a page, its objects' calls included
                          (default 10; 0: none)
  --memory-limit MIB      memory of a page's script engine (default 64)
  --picture-memory-mib MIB
                          memory of the pictures a page's objects hold at once
                          (default 1024; 0: no budget)
  --max-response-mib MIB  size of a page's response body (default 256)

A page past its time limit fails as a script error. One still running 5 s
later (in a call that cannot be stopped) ends the process with exit status 70,
for the service manager to start it again.

Pages are JScript unless their <%@ LANGUAGE="VBScript" %> directive says otherwise:
  --default-language jscript|vbscript
                          the language of pages without a LANGUAGE directive

Page objects are created through the component registry named by
$QVCOM_REGISTRY (else $XDG_DATA_HOME/qvcom/registry, else
~/.local/share/qvcom/registry).
)";

// Exit status 2 marks a usage error, the same status serve returns for a folder it cannot serve.
[[noreturn]] void usageError(const std::string& message)
{
    std::cerr << "pagehost: " << message << "\n"
              << "Try 'pagehost --help'.\n";
    std::exit(2);
}

long numberArgument(const std::string& option, const char* text, long min, long max)
{
    char* end = nullptr;
    // errno is cleared first because strtol sets it only on overflow. end == text means no digits
    // were read, and *end != '\0' rejects trailing text such as "10s". The bounds are inclusive,
    // so "--port 70000" fails with "from 0 to 65535". Leading spaces and a sign still pass.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max)
        usageError(option + " needs a whole number from " + std::to_string(min) + " to " +
                   std::to_string(max) + ", not \"" + text + "\"");
    return value;
}

// parse fills this in: command and target come from the two positional arguments, and everything
// else comes from options.
struct Options {
    std::string command;
    std::string target;
    std::string query;
    pagehost::ScriptLimits limits;
    pagehost::ServerOptions server;
};

Options parse(int argc, char** argv)
{
    Options options;
    std::vector<std::string> positional;
    // Options may come before or after the command and are taken whatever the command, so "run
    // page.asp --port 1" is accepted and the port goes unused. A repeated option keeps its last
    // value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so a value such as "-1" is never read as an
        // option or as a positional argument.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--query") {
            options.query = value();
        } else if (arg == "--timeout") {
            options.limits.timeLimit = std::chrono::seconds(numberArgument(arg, value(), 0, 24 * 3600));
        } else if (arg == "--memory-limit") {
            // Mebibytes become bytes through a shift of 20, so "--memory-limit 64" gives 67108864.
            options.limits.memoryBytes = static_cast<std::size_t>(numberArgument(arg, value(), 1, 1 << 20))
                                         << 20;
        } else if (arg == "--picture-memory-mib") {
            options.limits.pictureBytes = static_cast<std::size_t>(numberArgument(arg, value(), 0, 1 << 20))
                                          << 20;
        } else if (arg == "--max-response-mib") {
            options.limits.responseBytes = static_cast<std::size_t>(numberArgument(arg, value(), 1, 1 << 20))
                                           << 20;
        } else if (arg == "--default-language") {
            const std::string language = value();
            // Two spellings of each name are accepted: "vbscript" or "VBScript", and "jscript" or
            // "JScript"; any other casing is refused.
            if (language == "vbscript" || language == "VBScript")
                options.limits.defaultLanguage = pagehost::ScriptLanguage::VBScript;
            else if (language == "jscript" || language == "JScript")
                options.limits.defaultLanguage = pagehost::ScriptLanguage::JScript;
            else
                usageError("--default-language needs jscript or vbscript, not \"" + language + "\"");
        } else if (arg == "--port") {
            options.server.port = static_cast<int>(numberArgument(arg, value(), 0, 65535));
        } else if (arg == "--bind") {
            // The address is not checked here. One that cannot be bound makes serve print an error
            // and return 1.
            options.server.bindAddress = value();
        } else if (arg == "--threads") {
            options.server.edge.threads = static_cast<int>(numberArgument(arg, value(), 1, 1024));
        } else if (arg == "--max-request-kib") {
            // Kibibytes become bytes through a shift of 10, so "--max-request-kib 4" gives 4096.
            options.server.maxRequestBytes =
                static_cast<std::size_t>(numberArgument(arg, value(), 1, 1 << 20)) << 10;
        } else if (arg == "--max-header-kib") {
            options.server.edge.maxHeaderBytes =
                static_cast<std::size_t>(numberArgument(arg, value(), 1, 1024)) << 10;
        } else if (arg == "--max-headers") {
            options.server.edge.maxHeaderCount = static_cast<std::size_t>(
                numberArgument(arg, value(), 1, 10000));
        } else if (arg == "--request-timeout") {
            options.server.edge.requestTimeout = std::chrono::seconds(numberArgument(arg, value(), 1, 3600));
        } else if (arg == "--keep-alive-timeout") {
            options.server.edge.keepAliveTimeout = std::chrono::seconds(
                numberArgument(arg, value(), 1, 3600));
        } else if (arg == "--max-connections") {
            options.server.edge.maxConnections = static_cast<std::size_t>(
                numberArgument(arg, value(), 1, 100000));
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    // These checks run only after every argument has been read, so a --help anywhere wins over a
    // missing or unknown command.
    if (positional.empty())
        usageError("no command given");
    options.command = positional[0];
    if (options.command != "run" && options.command != "serve")
        usageError("unknown command \"" + options.command + "\"");
    // Exactly a command and one target are allowed, so "serve a b" and a bare "run" are both
    // refused.
    if (positional.size() != 2)
        usageError(options.command == "run" ? "run needs exactly one PAGE" : "serve needs exactly one DIR");
    options.target = positional[1];
    return options;
}

int runCommand(const Options& options)
{
    // Runs a fixed local GET. pageName is the path as given, the server variables describe a
    // loopback client with an empty SERVER_PORT, and no form or request headers come in.
    pagehost::PageRequest request;
    request.pageFile = options.target;
    request.pageName = options.target;
    request.queryString = options.query;
    request.serverVariables = {
        {"SERVER_NAME", "localhost"}, {"SERVER_PORT", ""},          {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"REMOTE_ADDR", "127.0.0.1"}, {"REMOTE_HOST", "localhost"}, {"HTTP_USER_AGENT", ""},
    };
    pagehost::PageOutput output;
    try {
        // The apartment lives only inside the try and is gone before the body is written. Any
        // std::exception, not only a page error, prints its text and returns 1.
        const pagehost::Apartment apartment;
        output = pagehost::runPage(request, options.limits);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Only the body is written, and raw through fwrite, so NUL and other binary bytes pass; the
    // page's status and headers are dropped. fflush makes a failed write, such as on a full disk,
    // show up before 0 is returned.
    const std::string& body = output.body;
    if (std::fwrite(body.data(), 1, body.size(), stdout) != body.size() || std::fflush(stdout) != 0) {
        std::cerr << "pagehost: the response could not be written to standard output: "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // parse exits on its own for --help and for usage errors, so only run or serve ever gets past
    // this line.
    const Options options = parse(argc, argv);
    pagehost::keepFreedMemoryForReuse();
    if (options.command == "run")
        return runCommand(options);
    return pagehost::serve(options.target, options.server, options.limits);
}
