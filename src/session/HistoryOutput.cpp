/*
 * Turns the history options into a HistoryStore that is registered as a sink with the session's
 * OutputContext. readOptions checks --history-days and picks the file: the named one, or the
 * default path for the monitor on a real receiver, whose folder it creates. start opens the store
 * and adds the sink. stop removes the sink, closes the store, passes on its problems and records
 * whether any reading was lost. Problems also go out once a second through context raise.
 */
#include "session/HistoryOutput.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace ravo {
namespace {

// Parsed like a typed value, so the default passes the same 1 to kMostDays check.
constexpr const char* kDefaultDays = "400";
// A hundred years at most: past that a number is a slip of the keyboard, and one
// too large for an int would otherwise read as "not a number".
constexpr long long kMostDays = 36500;

}  // namespace

HistoryOutput::~HistoryOutput() {
    // store_ is null when start was never reached or the open failed, so there is nothing to
    // detach.
    if (!store_) return;
    context_->removeSink(store_.get());
    store_->close();
}

void HistoryOutput::addOptions(Front front, std::vector<OptionSpec>& out) const {
    if (front == Front::Monitor)
        out.push_back({"history",
                       "Keep every reading in the SQLite file FILE (live runs: " + historyDefaultPath() + ").",
                       "FILE"});
    else out.push_back({"history", "Keep every reading in the SQLite file FILE (ravo-cli history reads it).", "FILE"});
    out.push_back(
        {"history-days", "Keep the readings of the last N days before the newest one (400).", "N", kDefaultDays});
    if (front == Front::Monitor) out.push_back({"no-history", "Keep no history file.", ""});
}

bool HistoryOutput::readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) {
    const Front front = session.front;
    const std::string daysText = values.value("history-days", kDefaultDays);
    char* end = nullptr;
    errno = 0;
    const long long days = std::strtoll(daysText.c_str(), &end, 10);
    // strtoll stops at the first non-digit, so '30d' leaves end at 'd' and is refused. A value too
    // large for long long sets errno to ERANGE.
    if (daysText.empty() || *end != '\0' || errno != 0 || days < 1 || days > kMostDays) {
        error = "--history-days must be a whole number of days from 1 to " + std::to_string(kMostDays) + ", not '" +
                daysText + "'";
        return false;
    }
    days_ = static_cast<int>(days);
    waits_ = front == Front::Decode;  // a file: every reading is stored, however fast it goes
    const bool monitor = front == Front::Monitor;
    // --no-history is offered only to the monitor, so for other fronts it counts as not set.
    const bool off = monitor && values.isSet("no-history");
    if (off && values.isSet("history")) {
        error = "--history and --no-history do not go together";
        return false;
    }
    path_.clear();
    if (values.isSet("history")) {
        path_ = values.value("history");
        if (path_.empty()) {
            error = "--history needs a file name";
            return false;
        }
        return true;
    }
    // The monitor on a real receiver keeps a history unless told not to; a demo or
    // a replay only where --history names a file.
    if (off || !monitor || !session.realReceiver) return true;
    path_ = historyDefaultPath();
    // With neither XDG_DATA_HOME nor HOME usable the run goes on without a history, not with an
    // error, and wanted() then reports false.
    if (path_.empty()) return true;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // create_directories leaves ec clear when the folder already exists, so only a real failure
    // lands here.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error =
            "cannot create " + folder.string() + " for the history (" + ec.message() + "); --no-history runs without";
        return false;
    }
    return true;
}

bool HistoryOutput::start(OutputContext& context, std::string& error) {
    context_ = &context;
    HistorySettings settings;
    settings.path = path_;
    settings.retentionDays = days_;
    settings.waitWhenFull = waits_;
    auto store = std::make_unique<HistoryStore>(settings);
    if (!store->open(error)) return false;
    // Kept only once open succeeded; a failed open leaves store_ null for the destructor.
    store_ = std::move(store);
    // Outputs started later can find the file here; HttpOutput passes it to its server.
    context.historyPath = path_;
    context.addSink(store_.get());
    return true;
}

void HistoryOutput::silence(const SilenceEvent& e) {
    const auto kind =
        e.kind == SilenceEvent::Kind::Silent ? TransmitterEvent::Kind::Silent : TransmitterEvent::Kind::Back;
    store_->transmitterEvent({kind, e.address, e.family, e.lastHeard, e.time});
}

void HistoryOutput::tellProblems() {
    for (const std::string& text : store_->takeProblems()) context_->raise(text);
}

bool HistoryOutput::stop(std::string&) {
    // What is queued is stored before the file is closed.
    context_->removeSink(store_.get());
    store_->close();
    tellProblems();
    // One lost reading is enough to make delivered() false.
    delivered_ = store_->lost() == 0;
    store_.reset();
    return true;
}

std::string historyDefaultPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification requires.
    if (data && *data == '/') return std::string(data) + "/ravo/history.sqlite";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/ravo/history.sqlite";
    return {};
}

}  // namespace ravo
