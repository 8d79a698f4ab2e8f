// The watchdog's thread sleeps until the earliest end of a watched page.
#include "watchdog.h"

#include <cstdlib>
#include <iostream>

namespace pagehost {

// thread_ is declared after every member that run() uses, so those members are constructed before
// the thread starts.
Watchdog::Watchdog(std::chrono::milliseconds grace, Overrun onOverrun)
    : grace_(grace),
      onOverrun_(std::move(onOverrun)),
      thread_([this] { run(); })
{
}

// stopping_ is set under the lock and the thread is woken, so run() leaves its loop before join.
Watchdog::~Watchdog()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Watchdog& Watchdog::process()
{
    static Watchdog dog(std::chrono::seconds(5), [](const std::string& pageName) {
        std::cerr << "pagehost: " << pageName
                  << " ran 5 s past its time limit in a call that cannot be stopped; "
                     "the process ends so that it can be started again\n";
        std::_Exit(kOverrunExitStatus);
    });
    return dog;
}

// A limit of zero or less leaves the page unwatched. dog_ stays null, so the destructor does
// nothing.
Watchdog::Watch::Watch(Watchdog& dog, const std::string& pageName, std::chrono::milliseconds timeLimit)
{
    if (timeLimit.count() <= 0)
        return;
    dog_ = &dog;
    {
        const std::lock_guard lock(dog.mutex_);
        id_ = dog.nextId_++;
        dog.pages_.emplace(id_, Page{pageName, std::chrono::steady_clock::now() + timeLimit + dog.grace_});
    }
    dog.changed_.notify_all();
}

Watchdog::Watch::~Watch()
{
    if (!dog_)
        return;
    const std::lock_guard lock(dog_->mutex_);
    // Erasing an id that run() already removed after an overrun does nothing.
    dog_->pages_.erase(id_);
}

void Watchdog::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pages_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto earliest = pages_.begin();
        for (auto it = pages_.begin(); it != pages_.end(); ++it)
            if (it->second.end < earliest->second.end)
                earliest = it;
        if (std::chrono::steady_clock::now() < earliest->second.end) {
            // A new Watch notifies, so a page with an earlier end wakes the thread, and the loop
            // then finds the earliest end again.
            changed_.wait_until(lock, earliest->second.end);
            continue;
        }
        // The name is copied and the lock released before the callback, so Watch destructors on
        // other threads are not blocked while it runs.
        const std::string name = earliest->second.name;
        pages_.erase(earliest);
        lock.unlock();
        onOverrun_(name);
        lock.lock();
    }
}

}  // namespace pagehost
