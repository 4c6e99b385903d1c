#include "compositor/Shutdown.h"

#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace velmora::compositor {

namespace {

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

std::function<void()>* askToEndOnce = nullptr;

gboolean AskToEnd(gpointer)
{
    if (askToEndOnce && *askToEndOnce)
        (*askToEndOnce)();
    return G_SOURCE_REMOVE;
}

} // namespace

void EndOnSignals(std::function<void()> askToEnd, int graceMs)
{
    const sigset_t set = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A program started from here gets the signals as usual.
    pthread_atfork(nullptr, nullptr, [] {
        const sigset_t blocked = EndingSignals();
        pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    });
    askToEndOnce = new std::function<void()>(std::move(askToEnd));
    std::thread([set, graceMs] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        // The main loop ends the program as its window's closing does; this
        // reaches it as soon as it is free.
        g_main_context_invoke(nullptr, AskToEnd, nullptr);
        usleep(static_cast<useconds_t>(graceMs) * 1000);
        // Still here: whatever holds the main loop, the program ends now.
        const char text[] = "velmora-compositor: not ended in time after a signal; ending now\n";
        (void)!write(STDERR_FILENO, text, sizeof text - 1);
        _exit(128 + signal);
    }).detach();
}

} // namespace velmora::compositor
