// pagehost serve with a real HTTP client on a free loopback port: pages,
// static files, confinement to the folder, errors and limits.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "serve_process.h"

namespace pagehost::testing {
namespace {

// Each test gets a new site folder with fixed pages, static files, two symlinks and a secret file
// one level above the site, served by a server with 4 workers, a 1 second page limit and a 64 KiB
// request limit on a port the system chooses.
class Serve : public ::testing::Test {
protected:
    void SetUp() override
    {
        site_ = folder_.path() / "site";
        write("index.html", "<h1>index</h1>");
        write("style.css", "h1 { color: red }");
        // The content holds a NUL byte, so the length constructor is needed; a C string would end
        // at that byte.
        write("data.bin", std::string("\0\1\2", 3));
        write("hello.asp", "hello <%= Request.QueryString('name') %> "
                           "<%= Request.ServerVariables('REQUEST_METHOD') %>");
        write("form.asp", "<%= Request.Form('city') %>|<%= Request('city') %>");
        write("status.asp", "<% Response.Status = '404 Not Found'; "
                            "Response.AddHeader('X-Page', 'yes'); "
                            "Response.ContentType = 'text/plain' %>not here");
        write("broken.asp", "<p>\n<% var total = items.length; %>\n");
        write("loop.asp", "<% for (;;) {} %>");
        // The second MapPath climbs above the site, so the page must fail with a 500 instead of
        // printing a path.
        write("map.asp", "<%= Server.MapPath('/sub/x.txt') %>|<% Server.MapPath('../../etc') %>");
        write("sub/default.asp", "sub default");
        // The secret file lies in the parent of the site folder; the confinement test checks that
        // its text never comes back.
        folder_.write("secret.txt", "outside");
        // `escape` links back to the parent folder, so /escape/secret.txt would reach the secret
        // if links were followed out of the site, while alias.html links inside the site and must
        // be served.
        std::filesystem::create_directory_symlink(folder_.path(), site_ / "escape");
        std::filesystem::create_symlink(site_ / "index.html", site_ / "alias.html");

        environment_ = {{"QVCOM_REGISTRY", (folder_.path() / "registry").string()}};
        // Port 0 lets the system pick a free port, which ServerProcess then reads from the
        // server's first output line.
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{site_.string(), "--port", "0",
                                                                           "--timeout", "1", "--threads", "4",
                                                                           "--max-request-kib", "64"},
                                                  environment_, folder_.path() / "access.log");
        // The port stays 0 when the server never printed where it listens; the log holds its
        // standard error and explains why.
        ASSERT_GT(server_->port(), 0) << readFile(folder_.path() / "access.log");
    }

    void write(const std::string& name, const std::string& content)
    {
        folder_.write("site/" + name, content);
    }

    // The 20 second read timeout is well above the 1 second page limit, so a slow page shows up as
    // a status instead of a client error.
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(std::chrono::seconds(20));
        return c;
    }

    TempFolder folder_;
    std::filesystem::path site_;
    std::map<std::string, std::string> environment_;
    std::unique_ptr<ServerProcess> server_;
};

// An empty body or a null content type leaves that part unchecked, as for /missing.asp, where only
// the 404 matters; the query name arrives percent-encoded and must come back decoded as UTF-8.
TEST_F(Serve, PagesAndStaticFiles)
{
    struct {
        const char* path;
        int status;
        std::string body;
        const char* contentType;
    } cases[] = {
        {"/index.html", 200, "<h1>index</h1>", "text/html; charset=utf-8"},
        {"/style.css", 200, "h1 { color: red }", "text/css; charset=utf-8"},
        {"/data.bin", 200, std::string("\0\1\2", 3), "application/octet-stream"},
        {"/alias.html", 200, "<h1>index</h1>", "text/html; charset=utf-8"},
        {"/hello.asp?name=J%C3%BCrgen", 200, "hello Jürgen GET", "text/html"},
        {"/status.asp", 404, "not here", "text/plain"},
        {"/sub/", 200, "sub default", "text/html"},
        {"/", 200, "<h1>index</h1>", "text/html; charset=utf-8"},
        {"/missing.asp", 404, "", nullptr},
    };
    auto c = client();
    for (const auto& t : cases) {
        const auto response = c.Get(t.path);
        ASSERT_TRUE(response) << t.path;
        EXPECT_EQ(response->status, t.status) << t.path;
        if (!t.body.empty())
            EXPECT_EQ(response->body, t.body) << t.path;
        if (t.contentType)
            EXPECT_EQ(response->get_header_value("Content-Type"), t.contentType) << t.path;
    }
    const auto status = c.Get("/status.asp");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->get_header_value("X-Page"), "yes");

    // Redirects are no longer followed, so the 301 that adds the trailing slash to a folder path
    // is seen directly.
    c.set_follow_location(false);
    const auto folder = c.Get("/sub");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->status, 301);
    EXPECT_EQ(folder->get_header_value("Location"), "/sub/");
}

TEST_F(Serve, PathsStayInsideTheFolder)
{
    // Each path tries a different way out: plain dots, percent-encoded dots, dots after a
    // subfolder, the escape link, an encoded slash and backslashes.
    const char* paths[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/sub/../../secret.txt",
        "/escape/secret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/sub\\..\\..\\secret.txt",
    };
    for (const char* path : paths) {
        httplib::Client c("127.0.0.1", server_->port());
        const auto response = c.Get(path);
        if (!response)
            continue;  // a request the server refuses to read is no leak either
        // Any status of 400 or above passes, since both refusing and not finding are acceptable;
        // the secret's text must never appear.
        EXPECT_GE(response->status, 400) << path;
        EXPECT_EQ(response->body.find("outside"), std::string::npos) << path;
    }
    const auto mapped = client().Get("/map.asp");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->status, 500) << "MapPath must refuse to leave the folder";
    EXPECT_NE(mapped->body.find("leaves the site"), std::string::npos) << mapped->body;
}

TEST_F(Serve, FormsAndRequestSize)
{
    auto c = client();
    // The value is percent-encoded UTF-8 with + standing for a space, and both Request.Form and
    // plain Request must return the decoded city.
    const auto posted = c.Post("/form.asp", "city=S%C3%A3o+Paulo&x=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->body, "São Paulo|São Paulo");

    // 200 KiB is above the server's 64 KiB request limit, so the server must answer 413.
    const auto tooLarge = c.Post("/form.asp", std::string(200 * 1024, 'x'),
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
}

TEST_F(Serve, ScriptErrorsAndEndlessPagesGive500AndTheServerGoesOn)
{
    auto c = client();
    const auto broken = c.Get("/broken.asp");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500);
    // The error page must name the page, the failing line number, the source text of that line and
    // the error type.
    for (const char* text : {"/broken.asp", "line 2", "var total = items.length;", "ReferenceError"})
        EXPECT_NE(broken->body.find(text), std::string::npos) << text << " missing in " << broken->body;

    // While one page loops until its time limit, the others are served.
    std::atomic<int> loopStatus{0};
    // The looping page runs in its own thread, and the 100 ms pause lets it start first, so the
    // next request is answered while a worker is still busy with the loop.
    std::thread looping([&] {
        const auto response = client().Get("/loop.asp");
        loopStatus = response ? response->status : -1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto during = c.Get("/hello.asp?name=during");
    // The thread is joined before the checks, so loopStatus holds its final value.
    looping.join();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->body, "hello during GET");
    EXPECT_EQ(loopStatus, 500);
    const auto after = client().Get("/hello.asp?name=after");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "hello after GET");
}

TEST_F(Serve, ManyRequestsAtOnceAndAnAccessLog)
{
    // 8 clients each send 10 requests, 80 in all, and every name is unique to its client and
    // request, so a reply meant for another request counts as bad.
    constexpr int kClients = 8;
    constexpr int kRequests = 10;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            auto c = client();
            for (int r = 0; r < kRequests; ++r) {
                const std::string name = std::to_string(i) + "-" + std::to_string(r);
                const auto response = c.Get("/hello.asp?name=" + name);
                if (response && response->status == 200 && response->body == "hello " + name + " GET")
                    ++good;
            }
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(good, kClients * kRequests);

    // SIGTERM must end the server with exit code 0, and the log is read only after the server has
    // exited.
    EXPECT_EQ(server_->stop(), 0);
    const std::string log = readFile(folder_.path() / "access.log");
    // The first request of client 0 must appear as a quoted request line followed by its status.
    EXPECT_NE(log.find("\"GET /hello.asp?name=0-0 HTTP/1.1\" 200"), std::string::npos) << log;
}

TEST_F(Serve, ChangedPagesAreCompiledAgain)
{
    auto c = client();
    write("changing.asp", "<%= 'first' %>");
    const auto first = c.Get("/changing.asp");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "first");

    const auto file = site_ / "changing.asp";
    // The write time is moved forward explicitly, 1 and then 2 seconds past the first, so each
    // change is seen even when the file system's time stamps are too coarse to tell writes apart
    // within one second.
    const auto stamp = std::filesystem::last_write_time(file);
    // This version has a syntax error, so a 500 proves the page was compiled again rather than
    // served from its first compile.
    write("changing.asp", "<%= 'second' + ( %>");
    std::filesystem::last_write_time(file, stamp + std::chrono::seconds(1));
    const auto broken = c.Get("/changing.asp");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 500);

    write("changing.asp", "<%= 'third' %>");
    std::filesystem::last_write_time(file, stamp + std::chrono::seconds(2));
    const auto third = c.Get("/changing.asp");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->body, "third");
}

TEST_F(Serve, PictureFromTheImageObject)
{
    if (!std::filesystem::exists(QV_SERVER_PATH))
        GTEST_SKIP() << QV_SERVER_PATH << " is not built";
    // Registration writes the server library into the fixture's registry, so CreateObject can look
    // up the ProgID.
    const ProcessResult registered = runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH},
                                                environment_);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    write("picture.asp", "<% var img = Server.CreateObject('qvImage.qvImageObject'); img.CreateObject(); "
                         "img.Width = 40; img.Height = 30; img.SaveBmpToPage(); img.Close(); %>\n");
    const auto response = client().Get("/picture.asp");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type").rfind("image/", 0), 0u);
    // A 40 by 30 picture: 40 pixels of 3 bytes make 120 bytes per row, already a multiple of 4,
    // times 30 rows, after the 54-byte header, for 3654 bytes in all.
    EXPECT_EQ(response->body.size(), 54u + 120u * 30u);
    EXPECT_EQ(response->body.substr(0, 2), "BM");
}

// Four blur pages occupy all 4 workers and each must be stopped at the time limit; the hello page
// sent 200 ms later must be answered within 4 seconds of the start.
TEST_F(Serve, PicturePagesPastTheirLimitFreeEveryWorkerInTime)
{
    if (!std::filesystem::exists(QV_SERVER_PATH))
        GTEST_SKIP() << QV_SERVER_PATH << " is not built";
    const ProcessResult registered = runProgram(std::string(QV_BIN_DIR) + "/qvreg", {QV_SERVER_PATH},
                                                environment_);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    // The test expects this blur to run past the 1 second limit, because each of the four requests
    // must end in a 500 that names the time limit.
    write("blur.asp", "<% var img = Server.CreateObject('qvImage.qvImageObject'); img.CreateObject(); "
                      "img.Width = 2500; img.Height = 2500; img.qvAddColorNoise(100); "
                      "img.qvGaussianBlur(3000); %>");

    // As many blurs as the server has workers, then a page that must wait for one.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> blurs;
    std::atomic<int> stopped{0};
    for (int i = 0; i < 4; ++i)
        blurs.emplace_back([&] {
            const auto response = client().Get("/blur.asp");
            if (response && response->status == 500 && response->body.find("time limit") != std::string::npos)
                ++stopped;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto waiting = client().Get("/hello.asp?name=waiting");
    // Time is measured only until the waiting page is answered, not until the blurs finish.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& t : blurs)
        t.join();
    EXPECT_EQ(stopped, 4);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->body, "hello waiting GET");
    // 1 s of limit, 1 s to stop, and room for a busy machine.
    EXPECT_LT(seconds, 4.0);
}

}  // namespace
}  // namespace pagehost::testing
