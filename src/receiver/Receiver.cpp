/*
 * Builds the receiver and wires its screen model to the F1 row state and the profile window, then
 * turns the operator's verbs into screen and state changes. A recognised click or double-click
 * tells the decoding observer after it is carried out; typing tells it before the box changes.
 * Raised errors go to the observer and, when queueing is on, wait in pendingErrors_ until
 * takeError takes them in arrival order.
 */
#include "receiver/Receiver.h"

#include "presentation/Grids.h"

namespace ravo {

// profile_ gets references to screen_ and state_, which are declared before it and so are already
// built.
Receiver::Receiver(const LocalTime& now, FileSystem& f, ReceiverSettings settings)
    : profile_(screen_, state_, settings.decimalSeparator),
      now_(now),
      files_(f),
      decimalSeparator_(settings.decimalSeparator) {
    // The log and error files take their folder from this box, so logging follows any later change
    // of it.
    screen_.setText(Field::txtfilepath, settings.logFolder);
    // The F1 family keeps per-row state beside the pulse grid; a new address in a
    // row starts that row afresh.
    screen_.pulseRowChanged = [this](int row) { state_.f1[static_cast<size_t>(row)] = F1RowState{}; };
    // Every text change of txt_update, whether typed or set by code, makes the profile's interval
    // follow it.
    screen_.addListener([this](const ModelChange& c) {
        if (c.kind == ModelChange::Kind::Text && c.ref.field == Field::txt_update) profile_.periodChanged();
    });
    // The time texts are ready before the first frame is decoded.
    updateTimestamp(state_.time, now);
}

void Receiver::setTime(const LocalTime& now) { updateTimestamp(state_.time, now); }

void Receiver::clockTick(const LocalTime& now) {
    setTime(now);
    // Only the clock tick shows the time in the clock box; setTime alone leaves the box as it is.
    screen_.setText(Field::txtmask, state_.time.timeText);
}

void Receiver::raiseError(std::string text) {
    // With queueing off, only the observer sees the text.
    if (queueErrors_) pendingErrors_.push_back(text);
    if (onError_) onError_(text);
}

// Oldest first; nullopt once the queue is empty.
std::optional<std::string> Receiver::takeError() {
    if (pendingErrors_.empty()) return std::nullopt;
    std::string text = std::move(pendingErrors_.front());
    pendingErrors_.pop_front();
    return text;
}

void Receiver::setLogging(bool enabled, const std::string& folder) {
    screen_.setLoggingEnabled(enabled);
    screen_.setText(Field::txtfilepath, folder);
}

void Receiver::selectBand(bool vhf) {
    state_.vhfBand = vhf;
    screen_.setVhfSelected(vhf);
}

bool Receiver::click(std::string_view name) {
    if (name == "btClear" || name == "txtmask") clearGridAddresses(screen_);
    else if (name == "cmdseqadd") sequentialAddresses(screen_, Field::txttx, decimalSeparator_);
    else if (name == "cmdseqtempadd") sequentialAddresses(screen_, Field::txttempadd, decimalSeparator_);
    else if (name == "optvhf") selectBand(true);
    else if (name == "optuhf") selectBand(false);
    else if (name == "optonefile") screen_.setSeparateFiles(false);
    else if (name == "optsepfiles") screen_.setSeparateFiles(true);
    else if (name == "chklogen") screen_.setLoggingEnabled(!screen_.loggingEnabled());
    else return false;
    // Only names that were handled reach the observer.
    told({OperatorAction::Kind::Click, std::string(name), {}});
    return true;
}

void Receiver::type(BoxRef box, std::string text) {
    // The name is only built when an observer exists; a grid box gets its row, as in "txtzero[2]".
    if (decodingObserver_) {
        std::string name = ScreenModel::fieldName(box.field);
        if (isGridField(box.field)) name += "[" + std::to_string(box.row) + "]";
        told({OperatorAction::Kind::Type, std::move(name), text});
    }
    screen_.setText(box, std::move(text));
}

bool Receiver::doubleClick(std::string_view name) {
    // Double-clicking the error count resets both the count and its box to zero.
    if (name == "txt_errorcount") {
        state_.errorCount = 0;
        screen_.setText(Field::txt_errorcount, "0");
    } else if (auto ref = ScreenModel::parseBoxName(name); ref && ref->field == Field::txttempadd) {
        profile_.open(ref->row);
    } else {
        return false;
    }
    told({OperatorAction::Kind::DoubleClick, std::string(name), {}});
    return true;
}

}  // namespace ravo
