// Every reading kept in a SQLite file (--history FILE, docs/HISTORY.md), with the
// transmitters' silence and connection events; retention by --history-days. The
// monitor keeps one by default when it watches a real receiver.
#pragma once

#include <memory>
#include <string>

#include "history/HistoryStore.h"
#include "session/Output.h"

namespace ravo {

class HistoryOutput : public Output {
public:
    ~HistoryOutput() override;
    std::string_view name() const override { return "history"; }
    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    bool wanted(const OutputContext&) const override { return !path_.empty(); }
    bool start(OutputContext& context, std::string& error) override;
    void silence(const SilenceEvent& e) override;
    void everySecond() override { tellProblems(); }
    bool stop(std::string& error) override;
    bool delivered() const override { return delivered_; }

    HistoryStore* store() { return store_.get(); }

private:
    // A history that cannot be written is told once, on stderr and, in the window, in a box.
    void tellProblems();

    OutputContext* context_ = nullptr;
    std::string path_;
    int days_ = 400;      // kept this many days back from the newest reading
    bool waits_ = false;  // decode: a full queue waits for the disk (live: drops, counted)
    std::unique_ptr<HistoryStore> store_;
    bool delivered_ = true;
};

// $XDG_DATA_HOME/ravo/history.sqlite, else ~/.local/share/ravo/history.sqlite;
// empty when neither can be told.
std::string historyDefaultPath();

}  // namespace ravo
