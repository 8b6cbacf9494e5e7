// A receiver on a port or a capture as a session's source, with what belongs to
// the receiver itself: the screen settings ravo-cli applies at start, the message
// texts on stdout, modal messages on stderr, the log files' backlog, the echo of
// the receiver monitor, the recording and the screen snapshot at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "receiver/Receiver.h"
#include "session/Source.h"

namespace ravo {

class Recorder;

class ReceiverSource : public Source {
public:
    ReceiverSource(const Clock& clock, const SessionOptions& options);
    ~ReceiverSource() override;

    Receiver& receiver() { return *rx_; }
    FileSystem& files() { return *files_; }
    const std::string& logFolder() const { return logFolder_; }
    Recorder* recorder() { return recorder_.get(); }

    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    bool start(bool textOnStdout, std::string& error) override;
    void addSink(ReadingSink* sink) override { rx_->addReadingSink(sink); }
    void removeSink(ReadingSink* sink) override { rx_->removeReadingSink(sink); }
    void raise(const std::string& text) override;
    void connectionEvent(const ConnectionEvent& e) override { rx_->connectionEvent(e); }
    void afterTick() override;
    void everySecond() override;
    void reopen() override;
    void endInput() override;
    bool stop(std::string& error) override;

    void beginDecoding();
    void endDecoding();

private:
    bool configureScreen(std::string& error);
    void tell(const std::string& text) const;
    // Readings dropped because too many waited for locked log files, when the count grew.
    void tellLogDrops();

    const SessionOptions& options_;
    std::string logFolder_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<FileSystem> files_;
    std::unique_ptr<Receiver> rx_;
    bool textOnStdout_ = false;

    // The screen settings ravo-cli applies before the input starts, as the
    // operator would set them in the window; none in the window.
    bool screen_ = false;
    bool vhf_ = true;
    std::string logDir_;  // empty: no file at all is written
    bool separateFiles_ = false;
    std::string pulsePrefix_ = "ravo", tempPrefix_ = "ravo", filter_ = "0";
    std::vector<std::pair<std::string, std::string>> sets_;  // box name, text typed into it

    std::string echoPath_;    // every receiver-monitor append
    std::string statePath_;   // the screen snapshot at the end
    std::string recordPath_;  // record from the start
    std::FILE* echo_ = nullptr;
    std::uint64_t logDroppedTold_ = 0;
};

}  // namespace ravo
