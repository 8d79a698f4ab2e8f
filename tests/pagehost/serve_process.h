// A running `pagehost serve` on a free loopback port, and a raw client that
// sends exactly the bytes a test gives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "pagehost_process.h"
#include "qv/file_descriptor.h"

namespace pagehost::testing {

// Stopped with SIGTERM at the end; standard error goes to logFile.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
                  const std::filesystem::path& logFile)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 2);
            close(out[0]);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<std::string> argStrings = {std::string(QV_BIN_DIR) + "/pagehost", "serve"};
            argStrings.insert(argStrings.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : argStrings)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line says where the server listens.
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        const std::size_t colon = line.rfind(':');
        if (line.rfind("Serving ", 0) == 0 && colon != std::string::npos)
            port_ = std::atoi(line.c_str() + colon + 1);
    }
    ~ServerProcess()
    {
        if (pid_ > 0 && !terminate(std::chrono::seconds(30))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    // Stops the server with `signal` and gives its exit status.
    int stop(int signal = SIGTERM)
    {
        terminate(std::chrono::seconds(30), signal);
        return exitCode_;
    }
    // Sends `signal` and waits at most `limit` for the exit; false when the
    // server still runs (it is then killed).
    bool terminate(std::chrono::milliseconds limit, int signal = SIGTERM)
    {
        if (pid_ <= 0)
            return true;
        kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return true;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int exitCode_ = -1;
};

// A TCP connection to 127.0.0.1:port with raw sends and bounded reads.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_.get() < 0 || connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }

    // False when the server no longer takes bytes (it closed the connection).
    bool send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // What arrives until the server closes, or until `limit` passes, or (if
    // given) until what arrived ends with `ending`.
    std::string receiveAll(std::chrono::milliseconds limit = std::chrono::seconds(10),
                           const std::string& ending = {})
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{fd_.get(), POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = recv(fd_.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
            if (!ending.empty() && received.ends_with(ending))
                break;
        }
        return received;
    }
    // Whether the server has closed the connection, waiting at most `limit`.
    bool closedByServer(std::chrono::milliseconds limit)
    {
        receiveAll(limit);
        pollfd entry{fd_.get(), POLLIN, 0};
        char byte;
        return poll(&entry, 1, 0) == 1 && recv(fd_.get(), &byte, 1, MSG_PEEK) == 0;
    }

private:
    qv::FileDescriptor fd_;
};

// One request on its own connection; the whole answer as sent.
inline std::string exchange(int port, const std::string& request,
                            std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    RawConnection connection(port);
    connection.send(request);
    return connection.receiveAll(limit);
}

// The parts of a raw answer.
struct RawResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    explicit RawResponse(const std::string& raw)
    {
        const std::size_t end = raw.find("\r\n\r\n");
        const std::string head = raw.substr(0, end);
        body = end == std::string::npos ? "" : raw.substr(end + 4);
        std::size_t at = head.find("\r\n");
        if (head.rfind("HTTP/1.1 ", 0) == 0)
            status = std::atoi(head.c_str() + 9);
        while (at != std::string::npos && at < head.size()) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos
                                                                                   : next - at - 2);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                headers.emplace_back(line.substr(0, colon), value);
            }
            at = next;
        }
    }
    // The values of a header (names compared without regard to case).
    std::vector<std::string> values(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                found.push_back(value);
        return found;
    }
};

}  // namespace pagehost::testing
