// The command-line options of a session on a Qt parser: what the session's
// modules declare is added to the parser of ravo-cli decode, ravo-cli listen or
// ravo-monitor, and what the parser read is handed back to them.
#pragma once

#include <QCommandLineParser>
#include <string>

#include "session/Options.h"

namespace ravo {

std::string toStd(const QString& s);

// Every option of the session's modules for `front`.
void addSessionOptions(QCommandLineParser& parser, Front front);
// The values the parser read of them.
OptionValues sessionOptionValues(const QCommandLineParser& parser, Front front);

}  // namespace ravo
