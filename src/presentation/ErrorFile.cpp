#include "presentation/ErrorFile.h"

namespace ravo {

void appendErrorLine(const ScreenModel& screen, FileSystem& files, LogBacklog& backlog, const TimeTexts& t,
                     const std::string& line) {
    const std::string path = screen.text(Field::txtfilepath) + "errorfile" + twoDigits(t.dayText) +
                             twoDigits(t.monthText) + t.yearText + ".csv";
    if (screen.text(Field::txttempfilename).empty()) return;
    // Like a reading, each bad item gives the files that hold rows back another chance first.
    if (backlog.waiting() > 0) backlog.retry(files);
    // Decoding goes on whatever becomes of the line.
    backlog.writeErrorLine(files, path, line + "\r\n", t.read);
}

}  // namespace ravo
