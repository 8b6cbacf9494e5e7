// The command-line options of a session, without Qt: each module of the session
// (the source and every output) declares its own and reads its own values. A
// front end adds the declarations to its parser and hands back what it read; a
// test sets the values by the same long names ("json-file", "history").
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

// Which program runs the session; some options differ between them.
enum class Front { Decode, Listen, Monitor };

struct OptionSpec {
    std::string name;       // the long name, without "--"; the config file's key
    std::string help;       // the --help line
    std::string valueName;  // empty: a flag
    std::string defaultValue = {};
};

// What the parser read: every option given, by its long name, with its values in
// order (a flag has one empty value).
class OptionValues {
public:
    void set(const std::string& name, std::string value = {}) { values_[name] = {std::move(value)}; }
    void add(const std::string& name, std::string value) { values_[name].push_back(std::move(value)); }
    void clear(const std::string& name) { values_.erase(name); }

    bool isSet(const std::string& name) const { return values_.count(name) > 0; }
    // The last value given, or `otherwise` when the option is not set.
    std::string value(const std::string& name, const std::string& otherwise = {}) const {
        const auto it = values_.find(name);
        return it == values_.end() || it->second.empty() ? otherwise : it->second.back();
    }
    std::vector<std::string> values(const std::string& name) const {
        const auto it = values_.find(name);
        return it == values_.end() ? std::vector<std::string>{} : it->second;
    }

private:
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

}  // namespace ravo
