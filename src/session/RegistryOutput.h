// The transmitter registry as an output: every transmitter heard, silence decided
// once for every output (--silence-after), and the transmitter table after
// decode's input (--summary) or kept in a file (--summary-file).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "registry/TransmitterRegistry.h"
#include "session/Output.h"

namespace ravo {

class RegistryOutput : public Output {
public:
    ~RegistryOutput() override;
    std::string_view name() const override { return "registry"; }
    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    RegistryNeed registryNeed() const override;
    bool wanted(const OutputContext& context) const override {
        return context.registryNeed != RegistryNeed::None || context.options.keepRegistry;
    }
    bool start(OutputContext& context, std::string& error) override;
    void silence(const SilenceEvent& e) override;
    void everySecond() override;
    void finishInput() override;
    bool stop(std::string& error) override;

private:
    bool writeSummaryFile(std::string& error);

    OutputContext* context_ = nullptr;
    std::optional<SilencePolicy> silence_;
    bool summary_ = false;     // the table on stdout after decode's input
    std::string summaryFile_;  // the table kept in this file
    std::unique_ptr<TransmitterRegistry> registry_;
    int seconds_ = 0;
};

// "PROGRAM: transmitter 1234 (temperature) silent since 2026-12-09 14:05:09" or
// "... back at 2026-12-09 14:07:00", without the line end.
std::string silenceEventText(const std::string& program, const SilenceEvent& e);

// The transmitter table: CSV, or with `json` one transmitter object a line.
std::string summaryText(const TransmitterRegistry& registry, bool json);

}  // namespace ravo
