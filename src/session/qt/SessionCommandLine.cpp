/*
 * Links the session's option list to a QCommandLineParser. Session::optionSpecs() is called both
 * to declare the options and to read them back, so both calls must get the same front. An option
 * with no value name is a flag; any other option collects every value given.
 */
#include "session/qt/SessionCommandLine.h"

#include "session/Session.h"

namespace ravo {

// Converts through UTF-8 bytes.
std::string toStd(const QString& s) { return s.toUtf8().toStdString(); }

void addSessionOptions(QCommandLineParser& parser, Front front) {
    for (const OptionSpec& o : Session::optionSpecs(front)) {
        const QString name = QString::fromStdString(o.name), help = QString::fromStdString(o.help);
        if (o.valueName.empty()) parser.addOption({name, help});
        else
            parser.addOption({name, help, QString::fromStdString(o.valueName), QString::fromStdString(o.defaultValue)});
    }
}

OptionValues sessionOptionValues(const QCommandLineParser& parser, Front front) {
    OptionValues values;
    for (const OptionSpec& o : Session::optionSpecs(front)) {
        const QString name = QString::fromStdString(o.name);
        // An option carrying only its default is not set, so its default value never reaches the
        // values.
        if (!parser.isSet(name)) continue;
        if (o.valueName.empty()) values.set(o.name);
        else
            for (const QString& v : parser.values(name)) values.add(o.name, toStd(v));
    }
    return values;
}

}  // namespace ravo
