/*
 * A discrete-event run of a receiver behind a simulated serial line, on a settable clock that
 * jumps from one event to the next. Packets arrive with exponential gaps and queue on the line at
 * one byte per ten bit times. The driver hands arrived bytes over 1 to 8 ms later. While the
 * buffer holds bytes the receiver is polled every 10 ms; a poll that takes nothing starts a 2 s
 * wait limit. A clock tick every second and random operator actions run alongside. After the end
 * time the buffer is worked off.
 */
#include "sim/LiveRun.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>

#include "capture/Recorder.h"
#include "common/TimeTexts.h"
#include "receiver/Receiver.h"

namespace ravo {
namespace {

// Marks an event that is not scheduled. Being the largest value, it never wins the minimum in
// run().
constexpr std::int64_t kNever = INT64_MAX;
constexpr std::int64_t kTickMs = 10;
constexpr std::int64_t kWaitLimitMs = 2000;

class Run {
public:
    Run(Receiver& rx, SettableClock& clock, Recorder* recorder, sim::Simulator& traffic, const LiveRunOptions& o)
        : rx_(rx), clock_(clock), recorder_(recorder), traffic_(traffic), o_(o), rng_(o.seed) {
        // Ten bits per byte in microseconds, with integer division: 9600 baud gives 10'000'000 /
        // 9600 = 1041 µs. A baud of 0 or less counts as 1.
        byteUs_ = 10'000'000 / std::max(o.baud, 1);
        nextPacket_ = nextPacketAfter(0);
        // actionEvery is in seconds; a value of 0 or less means no operator actions.
        nextAction_ = o.actionEvery > 0 ? exponential(o.actionEvery * 1000) : kNever;
    }

    void run() {
        const auto end = static_cast<std::int64_t>(o_.seconds * 1000);
        while (true) {
            // On a tie the if chain below decides: packet, then delivery, tick, wait limit, clock.
            // The other events keep their time and run in the following passes.
            const std::int64_t at =
                std::min({nextPacket_, nextDelivery_, nextTick_, waitLimitAt_, nextClock_, nextAction_});
            // Once every event is kNever, at exceeds end and the loop ends too.
            if (at > end) break;
            moveTo(at);
            if (at == nextPacket_) packet();
            else if (at == nextDelivery_) deliver();
            else if (at == nextTick_) tick();
            else if (at == waitLimitAt_) waitLimit();
            else if (at == nextClock_) clockTick();
            else operatorAction();
        }
        // The program is stopped: what has arrived is worked off.
        moveTo(end);
        decode([&] {
            // Stops when a tick takes nothing, so bytes the receiver will not consume cannot loop
            // forever.
            while (!rx_.state().receiveBuffer.empty()) {
                const size_t before = rx_.state().receiveBuffer.size();
                rx_.tick(clock_.now());
                if (rx_.state().receiveBuffer.size() == before) break;
            }
        });
    }

private:
    // The draw is truncated to whole milliseconds and is at least 1, so an event never falls on
    // the millisecond it was scheduled from.
    std::int64_t exponential(double meanMs) {
        return std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::exponential_distribution<double>(1.0 / meanMs)(rng_)));
    }
    std::int64_t nextPacketAfter(std::int64_t t) {
        double rate = o_.rate;
        // Only the scheduling time decides the rate. With burstEvery 60, packets scheduled in the
        // first 6 s of each minute use burstRate. A rate of 2 per second gives a mean gap of 500
        // ms.
        if (o_.burstRate > 0 && std::fmod(static_cast<double>(t) / 1000.0, o_.burstEvery) < o_.burstEvery / 10)
            rate = o_.burstRate;
        return t + exponential(1000.0 / rate);
    }
    void moveTo(std::int64_t t) {
        // The clock never moves backwards; an event at the current time leaves it alone.
        if (t > now_) clock_.advance(static_cast<double>(t - now_) / 1000.0);
        now_ = t;
    }
    template <class F>
    void decode(F f) {
        if (recorder_) recorder_->beginDecoding();
        f();
        if (recorder_) recorder_->endDecoding();
    }

    // The packet goes onto the line behind what is still being sent.
    void packet() {
        // Every event kind travels the same way. At 9600 baud on a free line at 100 ms, the first
        // byte arrives at 101041 µs and each further byte 1041 µs later.
        const std::string bytes = traffic_.next().bytes;
        std::int64_t us = std::max(lineFreeUs_, now_ * 1000);
        for (const char c : bytes) {
            us += byteUs_;
            line_.push_back({us, c});
        }
        lineFreeUs_ = us;
        // A pending delivery is left as it is; it will also collect these bytes once they have
        // arrived.
        if (nextDelivery_ == kNever) nextDelivery_ = now_ + 1 + static_cast<std::int64_t>(rng_() % 8);
        nextPacket_ = nextPacketAfter(now_);
    }
    // The driver hands over what has come in so far.
    void deliver() {
        std::string chunk;
        // Bytes still in flight stay on the line for a later delivery.
        while (!line_.empty() && line_.front().first <= now_ * 1000) {
            chunk.push_back(line_.front().second);
            line_.pop_front();
        }
        nextDelivery_ = line_.empty() ? kNever : now_ + 1 + static_cast<std::int64_t>(rng_() % 8);
        if (chunk.empty()) return;
        rx_.receive(chunk);
        // New bytes cancel a pending wait limit. A tick is scheduled only when none is pending, so
        // ticking never runs twice.
        waitLimitAt_ = kNever;
        if (nextTick_ == kNever && !rx_.state().receiveBuffer.empty()) nextTick_ = now_ + kTickMs;
    }
    void tick() {
        const size_t before = rx_.state().receiveBuffer.size();
        bool ran = false;
        decode([&] { ran = rx_.pollCycle(clock_.now()); });
        const size_t after = rx_.state().receiveBuffer.size();
        nextTick_ = now_ + kTickMs;
        // Polling stops when no cycle ran or the buffer emptied. If a cycle ran but the buffer
        // kept its size, the receiver is waiting for more bytes: ticks stop until a delivery or
        // the wait limit 2 s later.
        if (!ran || after == 0) {
            nextTick_ = kNever;
        } else if (after == before) {
            nextTick_ = kNever;
            waitLimitAt_ = now_ + kWaitLimitMs;
        }
    }
    void waitLimit() {
        waitLimitAt_ = kNever;
        // Bytes that were worked off in the meantime need no give-up.
        if (rx_.state().receiveBuffer.empty()) return;
        rx_.giveUpWait();
        tick();
    }
    void clockTick() {
        rx_.setTime(clock_.now());
        if (recorder_) recorder_->flush();  // as the programs do once a second
        // The first clock tick comes at 1000 ms, then once every second.
        nextClock_ = now_ + 1000;
    }
    void operatorAction() {
        const auto& site = traffic_.site();
        switch (rng_() % 5) {
            // The address is taken from a random transmitter of the site.
            case 0: rx_.type({Field::txtaddfilter, 0}, std::to_string(site[rng_() % site.size()].address)); break;
            case 1: rx_.type({Field::txtaddfilter, 0}, "0"); break;
            case 2: rx_.click("btClear"); break;
            case 3: rx_.click("cmdseqadd"); break;
            default: rx_.doubleClick("txt_errorcount"); break;
        }
        // The next action follows with an exponential gap around actionEvery seconds.
        nextAction_ = now_ + exponential(o_.actionEvery * 1000);
    }

    Receiver& rx_;
    SettableClock& clock_;
    Recorder* recorder_;
    sim::Simulator& traffic_;
    LiveRunOptions o_;
    std::mt19937 rng_;
    std::int64_t byteUs_;
    std::int64_t now_ = 0;
    std::int64_t lineFreeUs_ = 0;
    std::deque<std::pair<std::int64_t, char>> line_;  // byte and the microsecond it has arrived
    std::int64_t nextPacket_ = kNever, nextDelivery_ = kNever, nextTick_ = kNever, waitLimitAt_ = kNever;
    std::int64_t nextClock_ = 1000, nextAction_ = kNever;
};

}  // namespace

// Each call runs a fresh Run, so no event state carries over from one call to the next.
void runLive(Receiver& rx, SettableClock& clock, Recorder* recorder, sim::Simulator& traffic,
             const LiveRunOptions& options) {
    Run(rx, clock, recorder, traffic, options).run();
}

}  // namespace ravo
