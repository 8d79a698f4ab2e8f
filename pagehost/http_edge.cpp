// Connections of pagehost serve: accepted by cpp-httplib's listening loop,
// then held by the gate thread until a request's headers are in, then handed
// to a worker that lets cpp-httplib read the rest, route it and answer.
#include "http_edge.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace pagehost {

namespace {

using Clock = std::chrono::steady_clock;

// How long, and how much, a refused client may go on sending.
constexpr std::chrono::seconds kLingerTime{2};
constexpr std::size_t kLingerBytes = 1u << 20;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Waits until the socket is ready for `events`, at most `timeoutMs`.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

// The numeric address of the socket's peer, or of the socket itself.
void addressOf(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(fd, any, &length) : getsockname(fd, any, &length)) != 0)
        return;
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    if (getnameinfo(any, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

std::string peerOf(int fd)
{
    std::string ip = "?";
    int port = 0;
    addressOf(fd, true, ip, port);
    return ip;
}

// A short answer sent without waiting (the socket is non-blocking), before
// the connection is closed; the log says why.
void refuse(int fd, int status, const char* reason, const char* why)
{
    const std::string body = std::to_string(status) + " " + reason + "\n";
    const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                                 "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const ssize_t sent = send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    const std::string line = "pagehost: " + std::to_string(status) + " to " + peerOf(fd) + ": " + why + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

HeaderScan HeaderScanner::scan(std::string_view received, const EdgeLimits& limits)
{
    for (;;) {
        const std::size_t lf = received.find('\n', lineStart_);
        if (lf == std::string_view::npos)
            break;
        const std::size_t end = lf + 1;
        if (end > limits.maxHeaderBytes)
            return HeaderScan::TooLarge;
        if (lines_ > 0 && end - lineStart_ == 2 && received[lineStart_] == '\r')
            return HeaderScan::Complete;
        if (lines_++ > limits.maxHeaderCount)
            return HeaderScan::TooLarge;
        lineStart_ = end;
    }
    return received.size() > limits.maxHeaderBytes ? HeaderScan::TooLarge : HeaderScan::Incomplete;
}

struct EdgeServer::Connection {
    Connection(int socket, std::atomic<std::size_t>& open) : fd(socket), openCount(open) { ++openCount; }
    // Counted out before the close, which the client may see at once.
    ~Connection()
    {
        --openCount;
        ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Drops the bytes a request has read, keeping those of the next one.
    void compact()
    {
        received.erase(0, consumed);
        consumed = 0;
        scanner.reset();
    }

    int fd;
    std::atomic<std::size_t>& openCount;
    std::string received;      // bytes from the client not yet read by a request
    std::size_t consumed = 0;  // of `received`, read by the request being handled
    HeaderScanner scanner;
    Clock::time_point deadline;
    bool idle = false;  // kept alive, waiting for the first byte of a request
    // Refused: what the client still sends is read and dropped for a moment,
    // so that closing does not reset the connection before it read the answer.
    bool lingering = false;
    std::size_t dropped = 0;
    std::size_t requests = 0;
};

namespace {

// The connection as cpp-httplib reads and writes it: buffered reads under
// the request's deadline, writes that wait at most the write timeout.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(EdgeServer::Connection& connection, Clock::time_point readDeadline,
                     std::chrono::milliseconds writeTimeout)
        : c_(connection),
          readDeadline_(readDeadline),
          writeTimeoutMs_(static_cast<int>(writeTimeout.count()))
    {
    }

    bool is_readable() const override
    {
        return c_.consumed < c_.received.size() || waitFor(c_.fd, POLLIN, millisecondsUntil(readDeadline_));
    }
    bool is_writable() const override { return waitFor(c_.fd, POLLOUT, writeTimeoutMs_); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (c_.consumed == c_.received.size()) {
            c_.received.clear();
            c_.consumed = 0;
            char buffer[16384];
            for (;;) {
                const ssize_t n = recv(c_.fd, buffer, sizeof buffer, 0);
                if (n >= 0) {
                    c_.received.assign(buffer, static_cast<std::size_t>(n));
                    break;
                }
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return -1;
                if (!waitFor(c_.fd, POLLIN, millisecondsUntil(readDeadline_)))
                    return -1;
            }
            if (c_.received.empty())
                return 0;
        }
        const std::size_t n = std::min(size, c_.received.size() - c_.consumed);
        std::memcpy(ptr, c_.received.data() + c_.consumed, n);
        c_.consumed += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = send(c_.fd, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                waitFor(c_.fd, POLLOUT, writeTimeoutMs_))
                continue;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        addressOf(c_.fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        addressOf(c_.fd, false, ip, port);
    }
    socket_t socket() const override { return c_.fd; }

private:
    EdgeServer::Connection& c_;
    Clock::time_point readDeadline_;
    int writeTimeoutMs_;
};

// The task queue of cpp-httplib's listening loop: each accepted socket goes
// at once to process_and_close_socket on that loop's thread, which hands it
// to the gate without waiting for anything.
class HandOver final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

}  // namespace

EdgeServer::EdgeServer(const EdgeLimits& limits)
    : limits_(limits),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeFd_.get() < 0)
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    new_task_queue = [] { return new HandOver; };
    const auto keepAliveSeconds = std::chrono::ceil<std::chrono::seconds>(limits_.keepAliveTimeout).count();
    set_keep_alive_timeout(static_cast<time_t>(keepAliveSeconds));
    set_keep_alive_max_count(limits_.maxKeepAliveRequests);
    gate_ = std::thread([this] { gateLoop(); });
    for (int i = 0; i < limits_.threads; ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

EdgeServer::~EdgeServer()
{
    beginStop();
    gate_.join();
    for (auto& worker : workers_)
        worker.join();
}

void EdgeServer::beginStop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        // Requests whose headers are in but that no worker took yet.
        for (const auto& connection : ready_)
            refuse(connection->fd, 503, "Service Unavailable", "the server is stopping");
        ready_.clear();
    }
    stop();
    workAvailable_.notify_all();
    wakeGate();
}

bool EdgeServer::waitForRequests(std::chrono::milliseconds grace)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, grace, [this] { return busyWorkers_ == 0; });
}

void EdgeServer::wakeGate()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

bool EdgeServer::process_and_close_socket(socket_t sock)
{
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    // A response goes out in more than one write (headers, then the body).
    // With Nagle's algorithm the last part waits for the client to acknowledge
    // the first, which clients delay by up to 40 ms: every request on a kept
    // connection would take that long.
    const int noDelay = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (openConnections_ >= limits_.maxConnections) {
        refuse(sock, 503, "Service Unavailable", "too many open connections");
        ::close(sock);
        return true;
    }
    auto connection = std::make_unique<Connection>(sock, openConnections_);
    connection->deadline = Clock::now() + limits_.requestTimeout;
    toGate(std::move(connection));
    return true;
}

void EdgeServer::toGate(std::unique_ptr<Connection> connection)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        arriving_.push_back(std::move(connection));
    }
    wakeGate();
}

void EdgeServer::gateLoop()
{
    std::vector<std::unique_ptr<Connection>> waiting;
    std::vector<pollfd> polled;
    std::vector<std::unique_ptr<Connection>> headersIn;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            for (auto& connection : arriving_)
                waiting.push_back(std::move(connection));
            arriving_.clear();
        }

        auto linger = [](Connection& connection) {
            shutdown(connection.fd, SHUT_WR);
            connection.lingering = true;
            connection.received.clear();
            connection.deadline = Clock::now() + kLingerTime;
        };
        // A connection comes back with the start of its next request, or more.
        auto progress = [&](std::unique_ptr<Connection>& connection) {
            switch (connection->scanner.scan(connection->received, limits_)) {
            case HeaderScan::Complete: headersIn.push_back(std::move(connection)); break;
            case HeaderScan::TooLarge:
                refuse(connection->fd, 431, "Request Header Fields Too Large",
                       "the request's headers are too many or too large");
                linger(*connection);
                break;
            case HeaderScan::Incomplete: break;
            }
        };
        for (auto& connection : waiting)
            if (connection && connection->idle && !connection->received.empty()) {
                connection->idle = false;
                connection->deadline = Clock::now() + limits_.requestTimeout;
                progress(connection);
            }

        polled.assign(1, pollfd{wakeFd_.get(), POLLIN, 0});
        Clock::time_point next = Clock::time_point::max();
        for (const auto& connection : waiting)
            if (connection) {
                polled.push_back(pollfd{connection->fd, POLLIN, 0});
                next = std::min(next, connection->deadline);
            }
        if (headersIn.empty())
            poll(polled.data(), polled.size(),
                 next == Clock::time_point::max() ? -1 : millisecondsUntil(next));
        if (polled[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd_.get(), &count, sizeof count);
        }

        std::size_t at = 1;
        const auto now = Clock::now();
        for (auto& connection : waiting) {
            if (!connection)
                continue;
            const pollfd& entry = polled[at++];
            if (entry.revents && connection->lingering) {
                char buffer[16384];
                ssize_t n = 0;
                while ((n = recv(connection->fd, buffer, sizeof buffer, 0)) > 0 &&
                       connection->dropped < kLingerBytes)
                    connection->dropped += static_cast<std::size_t>(n);
                if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    connection.reset();
                    continue;
                }
            } else if (entry.revents) {
                char buffer[4096];
                bool closed = false;
                // Never more than one byte past the header limit is read here.
                while (connection->received.size() <= limits_.maxHeaderBytes) {
                    const std::size_t room = limits_.maxHeaderBytes + 1 - connection->received.size();
                    const ssize_t n = recv(connection->fd, buffer, std::min(room, sizeof buffer), 0);
                    if (n > 0) {
                        if (connection->idle) {
                            connection->idle = false;
                            connection->deadline = now + limits_.requestTimeout;
                        }
                        connection->received.append(buffer, static_cast<std::size_t>(n));
                        continue;
                    }
                    if (n < 0 && errno == EINTR)
                        continue;
                    closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                    break;
                }
                if (closed) {
                    connection.reset();
                    continue;
                }
                progress(connection);
                if (!connection)
                    continue;
            }
            if (now >= connection->deadline) {
                if (connection->lingering || connection->idle || connection->received.empty()) {
                    connection.reset();
                } else {
                    refuse(connection->fd, 408, "Request Timeout",
                           "the request's headers did not arrive in time");
                    linger(*connection);
                }
            }
        }
        std::erase_if(waiting, [](const auto& connection) { return !connection; });

        if (!headersIn.empty()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                for (auto& connection : headersIn)
                    ready_.push_back(std::move(connection));
            }
            headersIn.clear();
            workAvailable_.notify_all();
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    arriving_.clear();
}

void EdgeServer::workerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        if (stopping_)
            return;
        std::unique_ptr<Connection> connection = std::move(ready_.front());
        ready_.pop_front();
        ++busyWorkers_;
        lock.unlock();
        handleRequest(std::move(connection));
        lock.lock();
        if (--busyWorkers_ == 0)
            idle_.notify_all();
    }
}

void EdgeServer::handleRequest(std::unique_ptr<Connection> connection)
{
    bool last = ++connection->requests >= limits_.maxKeepAliveRequests;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        last = last || stopping_;
    }
    ConnectionStream stream(*connection, Clock::now() + limits_.requestTimeout, limits_.writeTimeout);
    bool closed = false;
    // cpp-httplib's own ranges are off: it answers every range of a request
    // with a copy of the body. The static file handler serves one range itself.
    const bool answered = process_request(stream, last, closed,
                                          [](httplib::Request& request) { request.ranges.clear(); });
    if (!answered || closed || last)
        return;
    connection->compact();
    connection->idle = true;
    connection->deadline = Clock::now() + limits_.keepAliveTimeout;
    toGate(std::move(connection));
}

}  // namespace pagehost
