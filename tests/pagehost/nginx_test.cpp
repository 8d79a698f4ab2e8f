// The shipped nginx site in front of two pagehost instances, as in production:
// real nginx as an ordinary process on a free loopback port, the chart page
// requested through it, and one instance killed halfway. Every request must
// still succeed with the same picture.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "serve_process.h"

namespace pagehost::testing {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// A loopback port that no one listens on right now.
int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(s);
    return bound ? ntohs(address.sin_port) : 0;
}

// Replaces pattern (which must occur) in text; false when it does not.
bool replaceIn(std::string& text, const std::string& pattern, const std::string& replacement)
{
    const std::regex expression(pattern);
    if (!std::regex_search(text, expression))
        return false;
    text = std::regex_replace(text, expression, replacement);
    return true;
}

// nginx run in the foreground with everything it writes under folder.
class NginxProcess {
public:
    NginxProcess(const std::filesystem::path& folder, const std::filesystem::path& site, int port)
        : port_(port)
    {
        // As root nginx would hand its workers to "nobody", who cannot enter the
        // test's private folder; as anyone else it keeps the user it runs as.
        const std::string user = geteuid() == 0 ? "user root root;\n" : "";
        const std::string dir = folder.string();
        std::ofstream(folder / "nginx.conf")
            << user << "worker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir
            << "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
            << "    access_log " << dir << "/access.log;\n"
            << "    client_body_temp_path " << dir << "/body;\n"
            << "    proxy_temp_path " << dir << "/proxy;\n"
            << "    fastcgi_temp_path " << dir << "/fastcgi;\n"
            << "    uwsgi_temp_path " << dir << "/uwsgi;\n"
            << "    scgi_temp_path " << dir << "/scgi;\n"
            << "    include " << site.string() << ";\n}\n";
        pid_ = fork();
        if (pid_ == 0) {
            const int log = open((folder / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execl(kNginx, kNginx, "-p", dir.c_str(), "-c", (dir + "/nginx.conf").c_str(), "-e",
                  (dir + "/error.log").c_str(), "-g", "daemon off;", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~NginxProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits until nginx answers; false when it does not within ten seconds.
    bool ready() const
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            httplib::Client client("127.0.0.1", port_);
            client.set_connection_timeout(std::chrono::milliseconds(100));
            if (client.Get("/index.html"))
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int port_;
};

TEST(Nginx, RequestsGoOnWhenAnInstanceDies)
{
    if (!std::filesystem::exists(kNginx))
        GTEST_SKIP() << kNginx << " is not installed (scripts/install-deps.sh installs it)";
    if (!std::filesystem::exists(QV_SERVER_PATH))
        GTEST_SKIP() << QV_SERVER_PATH << " is not built";
    const TempFolder folder;
    const std::map<std::string, std::string> environment = {
        {"QVCOM_REGISTRY", (folder.path() / "registry").string()}};
    const ProcessResult registered = runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH},
                                                environment);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;

    const std::string examples = std::string(QV_SOURCE_DIR) + "/examples";
    ServerProcess first({examples, "--port", "0"}, environment, folder.path() / "first.log");
    ServerProcess second({examples, "--port", "0"}, environment, folder.path() / "second.log");
    ASSERT_GT(first.port(), 0) << readFile(folder.path() / "first.log");
    ASSERT_GT(second.port(), 0) << readFile(folder.path() / "second.log");

    // The shipped site, pointed at the two instances and a free loopback port.
    std::string site = readFile(std::string(QV_SOURCE_DIR) + "/packaging/nginx/qvimage.conf");
    const int port = freePort();
    ASSERT_GT(port, 0);
    const std::string upstream = "server 127.0.0.1:" + std::to_string(first.port()) +
                                 " $1;\n    server 127.0.0.1:" + std::to_string(second.port()) + " $1;";
    ASSERT_TRUE(replaceIn(site, R"(server 127\.0\.0\.1:8080 ([^;]*);)", upstream)) << site;
    ASSERT_TRUE(replaceIn(site, R"(listen 80;)", "listen 127.0.0.1:" + std::to_string(port) + ";"));
    ASSERT_TRUE(replaceIn(site, R"(listen \[::\]:80;)", ""));
    const auto siteFile = folder.write("qvimage.conf", site);
    const NginxProcess nginx(folder.path(), siteFile, port);
    ASSERT_TRUE(nginx.ready()) << readFile(folder.path() / "stderr.log")
                               << readFile(folder.path() / "error.log");

    // Four clients share 200 requests; the first instance is killed after
    // 100. An answer that instance was sending when it died is lost: nginx has
    // passed its headers on and cannot send it again, and ends the client's
    // connection. So each client may lose the request it had under way then,
    // that way and no other; every other request is answered.
    constexpr int kClients = 4;
    constexpr int kRequests = 200;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> killing{false};
    std::atomic<bool> killed{false};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::vector<std::string> lostAtTheKill;
    std::string expected;
    std::once_flag killOnce;
    const auto fail = [&](bool underWayAtTheKill, const std::string& what) {
        const std::lock_guard lock(failuresMutex);
        (underWayAtTheKill ? lostAtTheKill : failures).push_back(what);
    };
    httplib::Client reference("127.0.0.1", port);
    const auto firstResponse = reference.Get("/chart.asp");
    ASSERT_TRUE(firstResponse);
    ASSERT_EQ(firstResponse->status, 200) << firstResponse->body;
    expected = firstResponse->body;
    ASSERT_GT(expected.size(), 4u);
    EXPECT_EQ(expected.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(expected.substr(expected.size() - 2), "\xFF\xD9");

    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(std::chrono::seconds(30));
            for (int i = next++; i < kRequests; i = next++) {
                const bool madeBeforeTheDeath = !killed;
                const auto response = client.Get("/chart.asp");
                const bool underWayAtTheKill = madeBeforeTheDeath && killing;
                const std::string request = "request " + std::to_string(i) + ": ";
                if (!response)
                    fail(underWayAtTheKill && response.error() == httplib::Error::Read,
                         request + httplib::to_string(response.error()));
                else if (response->status != 200)
                    fail(false, request + "status " + std::to_string(response->status));
                else if (response->get_header_value("Content-Type") != "image/jpeg")
                    fail(false, request + response->get_header_value("Content-Type"));
                else if (response->body != expected)
                    fail(false, request + "another picture");
                if (++done == kRequests / 2)
                    std::call_once(killOnce, [&] {
                        killing = true;
                        first.stop(SIGKILL);
                        killed = true;
                    });
            }
        });
    for (auto& client : clients)
        client.join();

    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
    EXPECT_LE(lostAtTheKill.size(), static_cast<std::size_t>(kClients))
        << "the first lost: " << lostAtTheKill.front();
    // Both instances served the page, so the one killed was one nginx was using.
    const auto served = [](const std::string& log) {
        std::size_t count = 0;
        for (std::size_t at = log.find("GET /chart.asp"); at != std::string::npos;
             at = log.find("GET /chart.asp", at + 1))
            ++count;
        return count;
    };
    EXPECT_GT(served(readFile(folder.path() / "first.log")), 0u);
    EXPECT_GT(served(readFile(folder.path() / "second.log")), 0u);
}

}  // namespace
}  // namespace pagehost::testing
