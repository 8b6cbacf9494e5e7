/*
 * Drives a receiver's poll cycles from the Qt event loop. kick() starts a 10 ms precise timer
 * while the receive buffer holds data, and each timeout runs one cycle between the optional hooks.
 * The timer stops once the buffer empties, or when a cycle consumed nothing and raised no errors;
 * then a single-shot wait limit runs until kick() or the limit resumes polling.
 */
#include "serial/qt/PollTimer.h"

#include "common/Clock.h"
#include "receiver/Receiver.h"

namespace ravo {

PollTimer::PollTimer(Receiver& rx, const Clock& clock, QObject* parent) : QObject(parent), rx_(rx), clock_(clock) {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PollTimer::onTimeout);
    waitLimit_.setSingleShot(true);
    waitLimit_.setInterval(kWaitLimitMs);
    connect(&waitLimit_, &QTimer::timeout, this, &PollTimer::onWaitLimit);
}

void PollTimer::kick() {
    waitLimit_.stop();
    // Starting only when idle keeps repeated kicks from pushing the next cycle back by a full
    // interval.
    if (!timer_.isActive() && !rx_.state().receiveBuffer.empty()) timer_.start();
}

void PollTimer::onTimeout() {
    const size_t before = rx_.state().receiveBuffer.size();
    if (beforeCycle) beforeCycle();
    const bool ran = rx_.pollCycle(clock_.now());
    if (afterCycle) afterCycle();
    if (!ran) {
        timer_.stop();
        return;
    }
    if (afterTick) afterTick();
    const size_t after = rx_.state().receiveBuffer.size();
    if (after == 0) {
        timer_.stop();
    } else if (after == before && rx_.pendingErrors().empty()) {
        // The front waits for more input: rest until it comes, or give up in time.
        timer_.stop();
        waitLimit_.start();
    }
}

void PollTimer::onWaitLimit() {
    if (rx_.state().receiveBuffer.empty()) return;
    rx_.giveUpWait();
    timer_.start();
    // The cycle runs at once, with the wait given up, instead of a full interval later.
    onTimeout();
}

}  // namespace ravo
