// The list of outputs. A new output is a new file and one line here; the order is
// the order in which readings reach them (the registry first: the others ask it
// about the transmitter a reading came from) and the order of their options in
// --help. The HTTP server, which shows what the others do, comes last.
#include "session/HistoryOutput.h"
#include "session/HttpOutput.h"
#include "session/InfluxOutput.h"
#include "session/JsonOutput.h"
#include "session/MqttOutput.h"
#include "session/RegistryOutput.h"
#include "session/Session.h"

namespace ravo {

std::vector<std::unique_ptr<Output>> makeOutputs() {
    std::vector<std::unique_ptr<Output>> outputs;
    outputs.push_back(std::make_unique<JsonOutput>());
    outputs.push_back(std::make_unique<RegistryOutput>());
    outputs.push_back(std::make_unique<MqttOutput>());
    outputs.push_back(std::make_unique<InfluxOutput>());
    outputs.push_back(std::make_unique<HistoryOutput>());
    outputs.push_back(std::make_unique<HttpOutput>());
    return outputs;
}

}  // namespace ravo
