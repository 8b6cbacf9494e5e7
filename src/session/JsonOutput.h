// JSON lines (docs/JSON.md): every reading, bad frame, connection and silence
// event on stdout in place of the message texts (--json), or appended to a file
// (--json-file), which SIGHUP reopens.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "readings/JsonLines.h"
#include "session/Output.h"

namespace ravo {

class JsonOutput : public Output {
public:
    ~JsonOutput() override;
    std::string_view name() const override { return "json"; }
    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    bool takesStdout() const override { return stdout_; }
    bool wanted(const OutputContext&) const override { return stdout_ || !path_.empty(); }
    bool start(OutputContext& context, std::string& error) override;
    void silence(const SilenceEvent& e) override;
    void afterTick() override;
    void everySecond() override { afterTick(); }
    void reopen() override;
    bool stop(std::string& error) override;

private:
    bool open(std::string& error);
    void close();
    bool flush(std::string& error);

    OutputContext* context_ = nullptr;
    bool stdout_ = false;
    std::string path_;
    bool flushEachLine_ = false;  // the monitor: a line is in the file as soon as it is decoded
    std::unique_ptr<JsonLinesSink> stdoutSink_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<JsonLinesSink> fileSink_;
    bool failureTold_ = false;
};

}  // namespace ravo
