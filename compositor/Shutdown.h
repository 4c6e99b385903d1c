#pragma once

#include <functional>

// How the compositor ends when it is asked to (SIGTERM, SIGINT, SIGHUP): the
// signals are taken by a thread of their own, never by whatever thread is
// busy, so that asking always lands; the main loop is asked to end as when the
// window closes, and when it has not ended within the grace period, the
// process ends there and then.
namespace velmora::compositor {

// Most the program takes to end once asked, in milliseconds.
constexpr int kEndGraceMs = 800;

// Blocks the three signals in the calling thread and every thread made after
// it (call it first thing in main), and starts the thread that takes them.
// `askToEnd` runs on the GLib main context's thread (the toolkit's) when one
// comes; if the process still runs `graceMs` later, it exits with 128 plus
// the signal's number. Processes started later get the signals unblocked.
void EndOnSignals(std::function<void()> askToEnd, int graceMs = kEndGraceMs);

} // namespace velmora::compositor
