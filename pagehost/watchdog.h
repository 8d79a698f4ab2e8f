// The backstop of the time limit. The script engine and the image code stop a
// page at its deadline; what escapes their checks (a long call inside a
// library) would hold its thread for good. The watchdog ends the whole process
// when a page runs a grace period past its limit, so that the service manager
// starts a fresh one (systemd: Restart=on-failure). Other requests in flight
// are lost then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pagehost {

// The exit status of a process ended by the watchdog (EX_SOFTWARE).
constexpr int kOverrunExitStatus = 70;

class Watchdog {
public:
    // Called on the watchdog's thread with the page's name, once per page.
    using Overrun = std::function<void(const std::string& pageName)>;

    Watchdog(std::chrono::milliseconds grace, Overrun onOverrun);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Keeps a page under watch while it lives.
    class Watch {
    public:
        Watch(Watchdog& dog, const std::string& pageName, std::chrono::milliseconds timeLimit);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        Watchdog* dog_ = nullptr;
        unsigned long id_ = 0;
    };

    // The process's watchdog: a grace of 5 s; an overrun is logged on standard
    // error and ends the process with kOverrunExitStatus.
    static Watchdog& process();

private:
    struct Page {
        std::string name;
        std::chrono::steady_clock::time_point end;
    };
    void run();

    const std::chrono::milliseconds grace_;
    const Overrun onOverrun_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<unsigned long, Page> pages_;
    unsigned long nextId_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace pagehost
