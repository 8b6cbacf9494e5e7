/*
 * Adds JSON-lines sinks for stdout and for an appended file to the session's context, and writes
 * silence events to both streams itself. The file sink flushes each line for the monitor;
 * afterTick and everySecond flush both streams and tell the first write failure. reopen closes and
 * reopens the file after rotation, and stop removes the sinks, flushes and closes.
 */
#include "session/JsonOutput.h"

#include <cerrno>
#include <cstring>

#include "registry/RegistryJson.h"

namespace ravo {

JsonOutput::~JsonOutput() {
    // Each sink is removed from the context before it is freed.
    if (stdoutSink_ && context_) context_->removeSink(stdoutSink_.get());
    close();
}

void JsonOutput::addOptions(Front front, std::vector<OptionSpec>& out) const {
    if (front != Front::Monitor)
        out.push_back(
            {"json", "Write every reading and bad frame as a JSON line on stdout instead of the message texts.", ""});
    out.push_back({"json-file", "Append every reading and bad frame as a JSON line to FILE.", "FILE"});
}

bool JsonOutput::readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) {
    const Front front = session.front;
    stdout_ = values.isSet("json");
    flushEachLine_ = front == Front::Monitor;
    path_.clear();
    if (values.isSet("json-file")) {
        path_ = values.value("json-file");
        if (path_.empty()) {
            error = "--json-file needs a file name";
            return false;
        }
    }
    return true;
}

bool JsonOutput::start(OutputContext& context, std::string& error) {
    context_ = &context;
    if (stdout_) {
        // stdout is flushed after every tick, once a second and at the end.
        stdoutSink_ = std::make_unique<JsonLinesSink>(stdout, false);
        context.addSink(stdoutSink_.get());
    }
    // Without --json-file start succeeds with stdout alone or with nothing.
    return path_.empty() || open(error);
}

bool JsonOutput::open(std::string& error) {
    // Append mode keeps the lines of earlier runs.
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    fileSink_ = std::make_unique<JsonLinesSink>(file_, flushEachLine_);
    context_->addSink(fileSink_.get());
    return true;
}

void JsonOutput::close() {
    // The sink leaves the context before the file it writes to is closed.
    if (fileSink_ && context_) context_->removeSink(fileSink_.get());
    fileSink_.reset();
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void JsonOutput::silence(const SilenceEvent& e) {
    const std::string line = silenceEventJson(e).dump() + "\n";
    if (stdout_) std::fwrite(line.data(), 1, line.size(), stdout);
    if (file_) {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
}

bool JsonOutput::flush(std::string& error) {
    std::fflush(stdout);
    if (!file_) return true;
    // Catches a failure either from fflush now or from the sink's own record of an earlier failed
    // write.
    if (std::fflush(file_) != 0 || fileSink_->failed()) {
        error = "cannot write " + path_;
        return false;
    }
    return true;
}

void JsonOutput::afterTick() {
    std::string error;
    // failureTold_ is never reset, so only the first failure is told.
    if (!flush(error) && !failureTold_) {
        failureTold_ = true;
        context_->tell(error);
    }
}

void JsonOutput::reopen() {
    if (path_.empty()) return;
    // Moved away by logrotate: the lines from here on go to a new file of that name.
    close();
    if (std::string error; !open(error)) context_->tell(error);
}

bool JsonOutput::stop(std::string& error) {
    if (stdoutSink_) context_->removeSink(stdoutSink_.get());
    stdoutSink_.reset();
    const bool flushed = flush(error);
    close();
    return flushed;
}

}  // namespace ravo
