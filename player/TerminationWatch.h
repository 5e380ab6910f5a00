#pragma once
// TerminationWatch: turns a termination request of the system's process
// tools (SIGTERM, as a task manager's "End Process" sends it) into a close
// request of the main window with the origin "Task Manager". The signal
// handler only writes one byte into a socket pair; the byte is read on the
// user-interface thread, where the callback runs. One per process.

#include <functional>

class QSocketNotifier;

namespace player {

class TerminationWatch {
public:
    // Installs the SIGTERM handler; onTerminate runs on the UI thread.
    explicit TerminationWatch(std::function<void()> onTerminate);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    std::function<void()> m_onTerminate;
    QSocketNotifier* m_notifier = nullptr;
    int m_fds[2] = {-1, -1};
};

} // namespace player
