// The HTTP edge of pagehost serve against hostile clients and careless
// pages, with raw requests on a loopback port: ranges, trickling and oversized
// headers, connection limits, framing sent by pages, paths, error pages, the
// log and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "http_server.h"
#include "serve_process.h"

namespace pagehost::testing {
namespace {

using namespace std::chrono_literals;

// Exactly 1800 ASCII digits, 0 to 9 repeating, one per loop; the Content-Range totals below rely
// on this size.
const std::string kSmall = [] {
    std::string text;
    for (int i = 0; text.size() < 1800; ++i)
        text += std::to_string(i % 10);
    return text;
}();

class HttpEdge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The site is a subfolder of the temp folder, so folder_ can hold files beside it, such as
        // secret.txt, that requests must never reach.
        site_ = folder_.path() / "site";
        write("small.txt", kSmall);
        write("hello.asp", "hello <%= Request.QueryString('name') %>");
        write("index.html", "index");
        write("sub/index.html", "sub");
        // Every file that must not be served holds the marker "outside", which the tests look for
        // in bodies.
        write(".env", "PASSWORD=outside");
        write(".git/config", "outside");
        write("sub/.hidden", "outside");
        // The script fails on its second line because the page never defines items; the secret
        // variable is the source detail the error tests check for.
        write("broken.asp", "<p>\n<% var secret = 'outside'; items.length; %>\n");
        folder_.write("secret.txt", "outside");
        // escape points from inside the site to the temp folder root, alias.html to a file inside
        // the site; MapPath must refuse the first and resolve the second.
        std::filesystem::create_directory_symlink(folder_.path(), site_ / "escape");
        std::filesystem::create_symlink(site_ / "index.html", site_ / "alias.html");
    }

    void start(const std::vector<std::string>& options = {})
    {
        // Port 0 lets the system choose a free port, read back through server_->port(); a test's
        // options are appended after these defaults.
        std::vector<std::string> args = {site_.string(), "--port", "0", "--timeout", "1"};
        args.insert(args.end(), options.begin(), options.end());
        // QVCOM_REGISTRY points the server at a registry folder inside the temp folder, and its
        // output goes to the log file that tests read afterwards.
        server_ = std::make_unique<ServerProcess>(
            args,
            std::map<std::string, std::string>{{"QVCOM_REGISTRY", (folder_.path() / "registry").string()}},
            logFile());
        // A port of 0 means the server did not come up; the log shows why.
        ASSERT_GT(server_->port(), 0) << readFile(logFile());
    }

    void write(const std::string& name, const std::string& content)
    {
        folder_.write("site/" + name, content);
    }
    std::filesystem::path logFile() const { return folder_.path() / "server.log"; }

    // Connection: close makes the server end the connection after one answer, so the reply can be
    // read up to the close; each extra header must end in CRLF, and the final CRLF ends the head.
    static std::string request(const std::string& target, const std::string& headers = "")
    {
        return "GET " + target + " HTTP/1.1\r\nHost: test\r\nConnection: close\r\n" + headers + "\r\n";
    }
    RawResponse get(const std::string& target, const std::string& headers = "")
    {
        return RawResponse(exchange(server_->port(), request(target, headers)));
    }

    TempFolder folder_;
    std::filesystem::path site_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(HttpEdge, OneRangeAtMost)
{
    // One header with 1000 ranges, each the whole file; the server answers it like any multi-range
    // request, with the plain file.
    std::string thousand = "bytes=0-";
    for (int i = 1; i < 1000; ++i)
        thousand += ",0-";
    const struct {
        const char* target;
        std::string range;
        int status;
        std::string body;
        const char* contentRange;
    } cases[] = {
        {"/small.txt", "bytes=10-19", 206, kSmall.substr(10, 10), "bytes 10-19/1800"},
        {"/small.txt", "bytes=1790-", 206, kSmall.substr(1790), "bytes 1790-1799/1800"},
        {"/small.txt", "bytes=-5", 206, kSmall.substr(1795), "bytes 1795-1799/1800"},
        {"/small.txt", "bytes=1000-99999", 206, kSmall.substr(1000), "bytes 1000-1799/1800"},
        {"/small.txt", "bytes=5000-", 416, "", "bytes */1800"},
        {"/small.txt", "bytes=0-9,20-29", 200, kSmall, nullptr},
        {"/small.txt", thousand, 200, kSmall, nullptr},
        // A page's output is never cut into ranges.
        {"/hello.asp?name=range", "bytes=0-3", 200, "hello range", nullptr},
    };
    start();
    for (const auto& c : cases) {
        const RawResponse response = get(c.target, "Range: " + c.range + "\r\n");
        // Only the first 40 characters of the range go into failure messages, as the
        // thousand-range header would flood them.
        const std::string what = std::string(c.target) + " " + c.range.substr(0, 40);
        EXPECT_EQ(response.status, c.status) << what;
        EXPECT_EQ(response.body, c.body) << what;
        const auto contentRange = response.values("Content-Range");
        if (c.contentRange)
            EXPECT_EQ(contentRange, std::vector<std::string>{c.contentRange}) << what;
        else
            EXPECT_TRUE(contentRange.empty()) << what;
    }
}

TEST_F(HttpEdge, HeadersBeyondTheLimitsGet431)
{
    // Each line is exactly lineSize bytes: the name and ": " are padded with 'v' to lineSize - 2,
    // then CRLF; for 40, "X-Test-0: " (10 bytes) gets 28 v's plus CRLF.
    auto headers = [](int count, std::size_t lineSize) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            std::string line = "X-Test-" + std::to_string(i) + ": ";
            line.resize(lineSize - 2, 'v');
            text += line + "\r\n";
        }
        return text;
    };
    // Three lines of 8000 bytes are 24000 bytes, under 32 KiB (32768); five are 40000, over it, so
    // the size limit is hit while the count stays low.
    const struct {
        const char* what;
        std::string headers;
        int status;
    } cases[] = {
        // Host and Connection count too: 98 + 2 = 100, the default limit.
        {"100 headers", headers(98, 40), 200},
        {"101 headers", headers(99, 40), 431},
        {"8000 headers", headers(8000, 40), 431},
        {"3 headers of 8000 bytes", headers(3, 8000), 200},
        {"5 headers of 8000 bytes (over 32 KiB)", headers(5, 8000), 431},
    };
    start();
    for (const auto& c : cases) {
        // Each case has its own connection, ended by Connection: close after the answer.
        RawConnection connection(server_->port());
        connection.send(request("/hello.asp?name=h", c.headers));
        const RawResponse response(connection.receiveAll());
        EXPECT_EQ(response.status, c.status) << c.what;
    }
    // After refusing the oversized heads the server still answers an ordinary request.
    const RawResponse after = get("/hello.asp?name=after");
    EXPECT_EQ(after.body, "hello after");
}

TEST_F(HttpEdge, TricklingClientsHoldNoWorker)
{
    // Two workers and four clients that never finish their head: if an unfinished head held a
    // worker, the normal request would wait behind them.
    start({"--threads", "2"});
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_->port()));
        // A head without the blank line, so the server keeps waiting for more header lines.
        slow.back()->send("GET /hello.asp HTTP/1.1\r\nHost: test\r\n");
    }
    std::atomic<bool> trickling{true};
    // 15 lines, one every 200 ms, keep the slow heads open for about 3 s.
    std::thread trickle([&] {
        for (int line = 0; line < 15; ++line) {
            std::this_thread::sleep_for(200ms);
            for (auto& connection : slow)
                connection->send("X-Slow-" + std::to_string(line) + ": 1\r\n");
        }
        trickling = false;
    });
    // Lets the slow clients reach the server before the normal request does.
    std::this_thread::sleep_for(300ms);
    RawConnection normal(server_->port());
    normal.send(request("/hello.asp?name=normal"));
    const RawResponse response(normal.receiveAll(2500ms));
    // Read right after the answer: still true means the answer came while the slow clients were
    // still sending, not after they finished.
    const bool answeredWhileTrickling = trickling;
    trickle.join();
    EXPECT_EQ(response.body, "hello normal");
    EXPECT_TRUE(answeredWhileTrickling) << "the normal request waited for the trickling clients";
}

TEST_F(HttpEdge, ConnectionLimits)
{
    // One-second request and keep-alive timeouts keep these cases short; three connections is the
    // limit the last case goes past.
    start({"--request-timeout", "1", "--keep-alive-timeout", "1", "--max-connections", "3"});

    // A client that goes on sending header lines is cut off at the request timeout.
    {
        RawConnection trickling(server_->port());
        trickling.send("GET /hello.asp HTTP/1.1\r\n");
        std::string answer;
        // One header line per 200 ms for at most 20 lines (about 4 s), stopping at the first
        // answer; with a 1 s request timeout a 408 should arrive well before the lines run out.
        for (int line = 0; line < 20 && answer.empty(); ++line) {
            trickling.send("X-Slow: " + std::to_string(line) + "\r\n");
            answer = trickling.receiveAll(200ms);
        }
        EXPECT_EQ(RawResponse(answer).status, 408) << answer;
    }
    // A kept-alive connection is closed when it waits longer than the keep-alive timeout.
    {
        RawConnection keptAlive(server_->port());
        // No Connection: close here, so after its answer the connection sits idle until the 1 s
        // keep-alive timeout; 3 s leaves margin.
        keptAlive.send("GET /hello.asp?name=1 HTTP/1.1\r\nHost: test\r\n\r\n");
        EXPECT_TRUE(keptAlive.closedByServer(3s));
    }
    // Beyond the connection limit the server answers 503 at once.
    {
        RawConnection a(server_->port()), b(server_->port()), c(server_->port());
        // Gives the server time to accept the three connections, so the fourth is the one beyond
        // the limit.
        std::this_thread::sleep_for(200ms);
        RawConnection d(server_->port());
        EXPECT_EQ(RawResponse(d.receiveAll(2s)).status, 503) << readFile(logFile());
    }
    // Gives the server time to see a, b, c and d closed, after which a new request must be served
    // again.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(get("/hello.asp?name=after").body, "hello after");
}

// An answer leaves in more than one write. Were the last one held back until
// the client acknowledged the first (Nagle's algorithm), each request on a kept
// connection would wait for the client's delayed acknowledgement, 40 ms here.
TEST_F(HttpEdge, KeptConnectionsAreAnsweredWithoutWaitingForAcknowledgements)
{
    start();
    RawConnection kept(server_->port());
    std::vector<std::chrono::steady_clock::duration> times;
    for (int i = 0; i < 15; ++i) {
        const std::string expected = "hello " + std::to_string(i);
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(
            kept.send("GET /hello.asp?name=" + std::to_string(i) + " HTTP/1.1\r\nHost: test\r\n\r\n"));
        const std::string answer = kept.receiveAll(5s, expected);
        times.push_back(std::chrono::steady_clock::now() - begin);
        ASSERT_EQ(RawResponse(answer).body, expected) << answer;
    }
    // nth_element puts the median of the 15 times at index 7, so a few slow exchanges cannot fail
    // the test, but a 40 ms wait on most of them would.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    EXPECT_LT(times[times.size() / 2], 20ms);
}

TEST_F(HttpEdge, PagesCannotFrameTheirOwnAnswer)
{
    // Headers that decide where an answer ends and 1xx statuses belong to the server: a page
    // setting them gets a 500; 204 and 304 carry no body, so the page's text and Content-Length
    // are dropped; every body has a matching Content-Length and no chunking.
    const struct {
        const char* page;
        int status;
        const char* bodyHas;  // nullptr: the body must be empty
    } cases[] = {
        {"<% Response.AddHeader('Content-Length', '5') %>hello world", 500, "is set by the server"},
        {"<% Response.AddHeader('transfer-encoding', 'chunked') %>x", 500, "is set by the server"},
        {"<% Response.AddHeader('Connection', 'close') %>x", 500, "is set by the server"},
        {"<% Response.AddHeader('Keep-Alive', 'timeout=99') %>x", 500, "is set by the server"},
        {"<% Response.AddHeader('Upgrade', 'websocket') %>x", 500, "is set by the server"},
        {"<% Response.Status = '101 Switching Protocols' %>x", 500, "final status"},
        {"<% Response.Status = '100 Continue' %>x", 500, "final status"},
        {"<% Response.Status = '204 No Content' %>a body after all", 204, nullptr},
        {"<% Response.Status = '304 Not Modified' %>a body after all", 304, nullptr},
        {"<% Response.AddHeader('X-Fine', 'yes') %>fine", 200, "fine"},
    };
    // The pages are written before the server starts, one file per case, named by its index.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        write("frame" + std::to_string(i) + ".asp", cases[i].page);
    start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const RawResponse response = get("/frame" + std::to_string(i) + ".asp");
        EXPECT_EQ(response.status, c.status) << c.page;
        if (c.bodyHas) {
            EXPECT_NE(response.body.find(c.bodyHas), std::string::npos) << c.page << "\n" << response.body;
            EXPECT_EQ(response.values("Content-Length"),
                      std::vector<std::string>{std::to_string(response.body.size())})
                << c.page;
        } else {
            EXPECT_EQ(response.body, "") << c.page;
            EXPECT_TRUE(response.values("Content-Length").empty()) << c.page;
        }
        EXPECT_TRUE(response.values("Transfer-Encoding").empty()) << c.page;
    }
}

TEST_F(HttpEdge, DotFilesAreNotServedAndRedirectsStayOnTheHost)
{
    start();
    // %2e and %2E decode to a dot, so encoded names must be refused like plain ones.
    for (const char* target : {"/.env", "/.git/config", "/sub/.hidden", "/%2eenv", "/sub/%2Ehidden"}) {
        const RawResponse response = get(target);
        EXPECT_EQ(response.status, 404) << target;
        EXPECT_EQ(response.body.find("outside"), std::string::npos) << target;
    }
    // A Location starting with // would name another host, so duplicate leading slashes collapse
    // to one; an empty location marks a target that is served directly from sub/index.html.
    const struct {
        const char* target;
        const char* location;
    } redirects[] = {{"/sub", "/sub/"}, {"//sub", "/sub/"}, {"///sub//", ""}, {"/sub//", ""}};
    for (const auto& r : redirects) {
        const RawResponse response = get(r.target);
        if (*r.location) {
            EXPECT_EQ(response.status, 301) << r.target;
            EXPECT_EQ(response.values("Location"), std::vector<std::string>{r.location}) << r.target;
        } else {
            EXPECT_EQ(response.body, "sub") << r.target;
        }
    }
}

TEST_F(HttpEdge, MapPathRefusesANulAndLinksOutOfTheSite)
{
    // save.asp appends .bmp after the query value, so a NUL in that value would end the name
    // before .bmp for the system.
    write("map.asp", "<%= Server.MapPath(Request('path')) %>");
    write("save.asp", "<%= Server.MapPath('up/' + Request('name') + '.bmp') %>");
    // canonical resolves symlinks, including any in the temp folder's own path, so it matches what
    // MapPath must give for both alias.html and sub/../index.html.
    const std::string inside = std::filesystem::canonical(site_ / "index.html").string();
    const struct {
        const char* target;
        int status;
        std::string bodyHas;
    } cases[] = {
        {"/save.asp?name=evil.asp%00", 500, "NUL"},
        {"/map.asp?path=x%00y", 500, "NUL"},
        {"/map.asp?path=escape/secret.txt", 500, "leaves the site"},
        {"/map.asp?path=/escape/x/../secret.txt", 500, "leaves the site"},
        {"/map.asp?path=alias.html", 200, inside},
        {"/map.asp?path=sub/../index.html", 200, inside},
    };
    start();
    for (const auto& c : cases) {
        const RawResponse response = get(c.target);
        EXPECT_EQ(response.status, c.status) << c.target << "\n" << response.body;
        EXPECT_NE(response.body.find(c.bodyHas), std::string::npos) << c.target << "\n" << response.body;
        // No answer may carry a NUL byte, not even an error message that quotes the name.
        EXPECT_EQ(response.body.find('\0'), std::string::npos) << c.target;
    }
}

TEST_F(HttpEdge, ScriptErrorDetailsGoToLocalClientsOnly)
{
    start();
    // A loopback client with no forwarding header gets the full detail: file, line, the source
    // with its quotes HTML-escaped, and the error id.
    const RawResponse local = get("/broken.asp");
    EXPECT_EQ(local.status, 500);
    for (const char* text : {"/broken.asp", "line 2", "var secret = &#39;outside&#39;", "Error id"})
        EXPECT_NE(local.body.find(text), std::string::npos) << text << "\n" << local.body;

    // Each forwarding header names a client that is not loopback, so the request counts as remote
    // even though the connection comes from loopback.
    for (const char* header :
         {"X-Forwarded-For: 192.0.2.7", "X-Real-IP: 192.0.2.7", "Forwarded: for=192.0.2.7"}) {
        const RawResponse remote = get("/broken.asp", std::string(header) + "\r\n");
        EXPECT_EQ(remote.status, 500) << header;
        for (const char* text : {"outside", "line 2", "items", site_.c_str()})
            EXPECT_EQ(remote.body.find(text), std::string::npos) << header << ": " << text << "\n"
                                                                 << remote.body;
        const std::size_t at = remote.body.find("Error id <code>");
        ASSERT_NE(at, std::string::npos) << remote.body;
        // "Error id <code>" is 15 characters, so the id is the 8 characters right after it; the
        // log entry for that id must keep the detail the remote client did not get.
        const std::string id = remote.body.substr(at + 15, 8);
        const std::string log = readFile(logFile());
        const std::size_t logged = log.find("error " + id + ": ");
        ASSERT_NE(logged, std::string::npos) << id << "\n" << log;
        EXPECT_NE(log.find("var secret", logged), std::string::npos) << log;
    }
}

TEST_F(HttpEdge, IsLoopbackAddress)
{
    // Any address in 127 counts, also when mapped into IPv6; an empty address is not loopback.
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},        {"127.3.2.1", true},    {"::1", true},
        {"::ffff:127.0.0.1", true}, {"10.0.0.1", false},    {"192.0.2.1", false},
        {"::ffff:10.0.0.1", false}, {"2001:db8::1", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST_F(HttpEdge, TheLogEscapesControlBytes)
{
    // Control bytes, quote and backslash become lowercase \xNN; valid UTF-8 stays as it is; bytes
    // of invalid UTF-8, a C1 control, an overlong form or a surrogate are escaped one by one.
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"/a?b=1", "/a?b=1"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"say \"hi\" \\ there", "say \\x22hi\\x22 \\x5c there"},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
         "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xFF\xC3", "\\xff\\xc3"},
        {"\xC2\x9B"
         "1m",
         "\\xc2\\x9b1m"},                     // a C1 control in UTF-8
        {"\xC0\xAF", "\\xc0\\xaf"},           // an overlong '/'
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {std::string("a\0b\r\n", 5), "a\\x00b\\x0d\\x0a"},
    };
    // The C1 literal is split after \x9B because \x takes every following hex digit and would
    // swallow the 1; the NUL case passes its length 5, as a C string would end at the NUL.
    for (const auto& c : cases)
        EXPECT_EQ(logEscape(c.text), c.logged) << c.logged;

    start();
    // The same kind of bytes sent live: ESC, BEL and 0xFF in the request target.
    exchange(server_->port(),
             "GET /hello.asp?\x1b[2J\x07\xFF HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The server is stopped before the log is read, so its lines are complete.
    server_->stop();
    const std::string log = readFile(logFile());
    EXPECT_NE(log.find("GET /hello.asp?\\x1b[2J\\x07\\xff HTTP/1.1"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST_F(HttpEdge, StopLetsRunningPagesEnd)
{
    // A 700 ms busy loop, still running when the stop comes about 300 ms after start.
    write("slow.asp", "<% var until = Date.now() + 700; while (Date.now() < until) {} %>done");
    // One worker, so the second request is still waiting for a worker when the stop arrives.
    start({"--threads", "1"});
    std::string running, waiting;
    std::thread first([&] { running = exchange(server_->port(), request("/slow.asp")); });
    std::this_thread::sleep_for(150ms);
    std::thread second([&] { waiting = exchange(server_->port(), request("/hello.asp?name=late")); });
    std::this_thread::sleep_for(150ms);
    // The stop must let the running page finish, answer the waiting request with 503, and end with
    // exit code 0.
    EXPECT_TRUE(server_->terminate(10s));
    first.join();
    second.join();
    EXPECT_EQ(RawResponse(running).body, "done") << running;
    EXPECT_EQ(RawResponse(waiting).status, 503) << "a request no worker took yet: " << waiting;
    EXPECT_EQ(server_->stop(), 0);
}

TEST_F(HttpEdge, StopDoesNotWaitForAStuckPage)
{
    // With the time limit off nothing ends this page, as nothing ends a page
    // stuck in a library call: the server must be gone 2 s after the stop.
    write("stuck.asp", "<% while (true) {} %>");
    start({"--timeout", "0"});
    // The client waits up to 12 s, longer than the stop may take, so its own timeout does not end
    // the exchange first.
    std::thread client([&] { exchange(server_->port(), request("/stuck.asp"), 12s); });
    std::this_thread::sleep_for(300ms);
    const auto stopped = std::chrono::steady_clock::now();
    const bool exited = server_->terminate(10s);
    const auto took = std::chrono::steady_clock::now() - stopped;
    client.join();
    EXPECT_TRUE(exited);
    // 6 s leaves room above the 2 s the server must keep, for a slow machine.
    EXPECT_LT(took, 6s);
    // The log records that the server left the page running.
    EXPECT_NE(readFile(logFile()).find("the server ends without it"), std::string::npos);
}

}  // namespace
}  // namespace pagehost::testing
