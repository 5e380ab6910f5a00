/*
 * Moves SIGTERM out of signal context and into the Qt event loop, where the callback can run
 * ordinary code. The constructor builds the socket pair and its notifier before the handler goes
 * in, and the destructor removes the handler before it closes them.
 */
#include "player/TerminationWatch.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace player {

namespace {
// The write end for the handler; a signal handler may only touch this much.
volatile std::sig_atomic_t g_writeFd = -1;

void onSignal(int)
{
    const char byte = 1;
    if (g_writeFd >= 0)
        [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
}
} // namespace

TerminationWatch::TerminationWatch(std::function<void()> onTerminate) : m_onTerminate(std::move(onTerminate))
{
    // Without a pair no handler is installed, and the -1 descriptors leave the destructor nothing
    // to close.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) != 0)
        return;
    g_writeFd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_fds[1], &byte, 1);
        if (m_onTerminate)
            m_onTerminate();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls resume where they can.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminationWatch::~TerminationWatch()
{
    std::signal(SIGTERM, SIG_DFL);
    g_writeFd = -1;
    delete m_notifier;
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

} // namespace player
