// The connection side of pagehost serve, in front of cpp-httplib's request
// handling: one thread waits for the headers of every connection, and only a
// request whose headers have fully arrived, within their limits and deadline,
// takes one of the worker threads. Idle and trickling clients hold no worker.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "qv/file_descriptor.h"

namespace pagehost {

struct EdgeLimits {
    int threads = 8;                         // requests handled at once
    std::size_t maxConnections = 512;        // open connections; more are answered 503
    std::size_t maxHeaderBytes = 32u << 10;  // request line and headers together
    std::size_t maxHeaderCount = 100;
    // Time for a request's line and headers to arrive, and again for its body.
    std::chrono::milliseconds requestTimeout{10000};
    // Time a kept-alive connection may wait for its next request.
    std::chrono::milliseconds keepAliveTimeout{5000};
    std::size_t maxKeepAliveRequests = 100;
    // Longest wait for the client to take more of a response.
    std::chrono::milliseconds writeTimeout{10000};
};

enum class HeaderScan { Incomplete, Complete, TooLarge };

// Follows the start of a request as it arrives. Lines end at LF; the headers
// end at the first line after the request line that is CR LF alone, as
// cpp-httplib reads them.
class HeaderScanner {
public:
    // `received` holds everything so far (it only grows between calls).
    HeaderScan scan(std::string_view received, const EdgeLimits& limits);
    void reset() { *this = HeaderScanner(); }

private:
    std::size_t lineStart_ = 0;
    std::size_t lines_ = 0;  // the request line and the headers seen
};

class EdgeServer final : public httplib::Server {
public:
    explicit EdgeServer(const EdgeLimits& limits);
    ~EdgeServer() override;

    // Stops taking connections and closes those that wait for a request;
    // requests being handled go on. listen_after_bind() returns.
    void beginStop();
    // Waits until the requests being handled have ended, at most `grace`.
    // True when they did; false leaves them running.
    bool waitForRequests(std::chrono::milliseconds grace);

    struct Connection;

private:
    bool process_and_close_socket(socket_t sock) override;
    void gateLoop();
    void workerLoop();
    void handleRequest(std::unique_ptr<Connection> connection);
    void toGate(std::unique_ptr<Connection> connection);
    void wakeGate();

    EdgeLimits limits_;
    qv::FileDescriptor wakeFd_;  // an eventfd that wakes the gate's poll
    std::atomic<std::size_t> openConnections_{0};

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable idle_;
    std::vector<std::unique_ptr<Connection>> arriving_;  // for the gate
    std::deque<std::unique_ptr<Connection>> ready_;      // headers in, for a worker
    int busyWorkers_ = 0;
    bool stopping_ = false;

    std::thread gate_;
    std::vector<std::thread> workers_;
};

}  // namespace pagehost
