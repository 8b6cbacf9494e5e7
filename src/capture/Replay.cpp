/*
 * Replays a capture, record by record, against a receiver whose clock the capture drives.
 * replayCapture reads lines and parses each one, and applyRecord acts on the record's variant:
 * time lines set or advance the ReplayClock, a receive event feeds its bytes in and drains the
 * buffer at the clock's current time, and operator actions type into boxes or click controls.
 * loadCapture reads a whole capture ahead of play and tries only the operator actions, on a
 * throwaway receiver and clock. Both stop at the first line that fails and return its number.
 */
#include "capture/Replay.h"

#include "capture/Capture.h"
#include "common/Latin1.h"

namespace ravo {

void ReplayClock::advance(double seconds) {
    // A "+" line before any "@" line starts the fixed clock from the system time at that moment,
    // so later reads stand still from there instead of running on.
    if (!fixed_) fixed_.emplace(system_.now());
    fixed_->advance(seconds);
}

void drainReceiveBuffer(Receiver& rx, const LocalTime& now) {
    while (!rx.state().receiveBuffer.empty()) {
        const size_t before = rx.state().receiveBuffer.size();
        rx.tick(now);
        // A tick that takes nothing out of the buffer would make this loop spin for ever, so the
        // bytes left over wait for the next receive event's drain.
        if (rx.state().receiveBuffer.size() == before) break;
    }
}

bool typeIntoBox(Receiver& rx, const std::string& name, const std::string& utf8Text) {
    const auto ref = ScreenModel::parseBoxName(name);
    // An unknown box name reaches applyRecord as false, which turns it into a "no text box named"
    // error.
    if (!ref) return false;
    std::string text;
    if (!utf8ToLatin1(utf8Text, text)) text = utf8Text;  // not UTF-8: taken byte for byte
    rx.type(*ref, std::move(text));
    return true;
}

std::optional<std::string> applyRecord(const capture::Record& record, Receiver& rx, ReplayClock& clock) {
    std::optional<std::string> error;
    // Record kinds not handled below, such as Ignore, pass with no error, which lets comment and
    // blank lines through replayCapture.
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, capture::SetTime>) {
                clock.set(r.time);
            } else if constexpr (std::is_same_v<T, capture::Advance>) {
                clock.advance(r.seconds);
            } else if constexpr (std::is_same_v<T, capture::Receive>) {
                rx.receive(r.bytes);
                // Every item drained from this event is stamped with the same time; the clock
                // moves only on a later "@" or "+" record.
                drainReceiveBuffer(rx, clock.now());
            } else if constexpr (std::is_same_v<T, capture::Set>) {
                if (!typeIntoBox(rx, r.name, r.text)) error = "no text box named " + r.name;
            } else if constexpr (std::is_same_v<T, capture::Click>) {
                if (!rx.click(r.name)) error = "cannot click " + r.name;
            } else if constexpr (std::is_same_v<T, capture::DoubleClick>) {
                if (!rx.doubleClick(r.name)) error = "cannot double-click " + r.name;
            } else if constexpr (std::is_same_v<T, capture::Invalid>) {
                error = r.reason;
            }
        },
        record);
    return error;
}

std::optional<ReplayError> replayCapture(std::istream& in, Receiver& rx, ReplayClock& clock,
                                         const std::function<void()>& afterRecord) {
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto error = applyRecord(capture::parseLine(line), rx, clock)) return ReplayError{number, *error};
        if (afterRecord) afterRecord();
    }
    return std::nullopt;
}

std::optional<ReplayError> loadCapture(std::istream& in, std::vector<CaptureLine>& out) {
    NoFileSystem noFiles;
    ReplayClock scratchClock;
    // Receive and clock records are only stored, never applied here, so this receiver's screen
    // never reflects traffic; it only shows whether the named controls and texts can be applied.
    Receiver scratch(LocalTime{}, noFiles);
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        capture::Record record = capture::parseLine(line);
        if (std::holds_alternative<capture::Ignore>(record)) continue;
        // Only what the operator does is tried out: it may name no control.
        const bool action =
            std::holds_alternative<capture::Set>(record) || std::holds_alternative<capture::Click>(record) ||
            std::holds_alternative<capture::DoubleClick>(record) || std::holds_alternative<capture::Invalid>(record);
        if (action)
            if (const auto error = applyRecord(record, scratch, scratchClock)) return ReplayError{number, *error};
        // Each stored record keeps its file line number, so a later failure during play can point
        // at the right line.
        out.push_back({number, std::move(record)});
    }
    return std::nullopt;
}

}  // namespace ravo
