#include "presentation/CsvLog.h"

#include "common/NumberText.h"

namespace ravo {
namespace {

// Waiting rows go out in appends of about this many bytes.
constexpr std::size_t kChunkBytes = 1 << 20;

template <typename ComposeRow>
void writeRow(const LogFiles& to, const LogRow& row, Field prefixBox, const char* header, ComposeRow composeRow) {
    // Each reading gives the files that hold rows back another chance first.
    if (to.backlog.waiting() > 0) to.backlog.retry(to.files);

    const ScreenModel& screen = to.screen;
    const std::string& folder = screen.text(Field::txtfilepath);
    if (!screen.loggingEnabled() || !to.files.folderExists(folder)) return;

    const TimeTexts& t = row.time;
    const std::string middle = screen.separateFiles() ? "Tx" + decimalText(row.address) + "_" : screen.text(prefixBox);
    const std::string path = folder + middle + twoDigits(t.dayText) + twoDigits(t.monthText) + t.yearText + ".csv";
    if (screen.text(prefixBox).empty()) return;

    to.backlog.write(to.files, to.errors, path, header, composeRow() + "\r\n", t.read);
}

// The header line to write before the rows of a file that does not exist yet.
std::string headerFor(FileSystem& files, const std::string& path, const char* header) {
    return header && !files.fileExists(path) ? std::string(header) + "\r\n" : std::string();
}

// Why a try found no room, for the file's episode and the report at the end.
std::string noRoomText(FileOutcome outcome, const FileSystem& files) {
    if (outcome != FileOutcome::NoRoom) return {};
    const std::string why = files.lastError();
    return why.empty() ? "no room on the disk" : why;
}

std::string rowStart(const LogRow& row) {
    return row.time.timeText + "," + spacedNumber(row.address) + "," + hexByte(row.status) + "h," + row.sLevel + "," +
           row.value1 + "," + row.value2;
}

}  // namespace

FileOutcome LogBacklog::add(FileSystem& files, const std::string& path, const char* header, std::string row,
                            const LocalTime& decoded, bool waitWhenDenied) {
    auto it = files_.find(path);
    FileOutcome outcome = FileOutcome::Denied;
    if (it == files_.end()) {
        // A new file starts with its header; header and row go out in one write, so
        // the file is opened once per reading.
        outcome = files.append(path, headerFor(files, path, header) + row);
        // Any other failure (no folder) loses the row without a word.
        if (outcome != FileOutcome::NoRoom && (outcome != FileOutcome::Denied || !waitWhenDenied))
            return FileOutcome::Ok;
    }
    if (waiting_ >= capacity_) {
        ++dropped_;
        return FileOutcome::Ok;
    }
    if (it == files_.end()) it = files_.emplace(path, File{}).first;
    const bool episodeStarts = it->second.rows.empty();
    it->second.rows.push_back({std::move(row), header, decoded});
    ++waiting_;
    if (!episodeStarts) return FileOutcome::Ok;
    it->second.noRoom = noRoomText(outcome, files);
    return outcome;
}

void LogBacklog::write(FileSystem& files, ErrorSink& errors, const std::string& path, const char* header,
                       std::string row, const LocalTime& decoded) {
    const FileOutcome started = add(files, path, header, std::move(row), decoded, true);
    if (started == FileOutcome::Ok) return;
    errors.raiseError(kLogInaccessible);
    if (started == FileOutcome::NoRoom && noRoom) noRoom(path, files_.at(path).noRoom);
}

void LogBacklog::writeErrorLine(FileSystem& files, const std::string& path, std::string line,
                                const LocalTime& decoded) {
    if (add(files, path, nullptr, std::move(line), decoded, false) == FileOutcome::NoRoom && noRoom)
        noRoom(path, files_.at(path).noRoom);
}

bool LogBacklog::drain(FileSystem& files, const std::string& path, File& file) {
    std::size_t limit = kChunkBytes;
    while (!file.rows.empty()) {
        std::string bytes = headerFor(files, path, file.rows.front().header);
        std::size_t count = 0;
        for (const Row& r : file.rows) {
            if (count > 0 && bytes.size() + r.text.size() > limit) break;
            bytes += r.text;
            ++count;
        }
        const FileOutcome outcome = files.append(path, bytes);
        // The disk may have room for fewer rows: half as many are tried, down to one.
        if (outcome == FileOutcome::NoRoom && count > 1) {
            limit = bytes.size() / 2;
            continue;
        }
        // Still held, or failing otherwise: the rows wait for the next try.
        if (outcome != FileOutcome::Ok) {
            file.noRoom = noRoomText(outcome, files);
            return false;
        }
        file.rows.erase(file.rows.begin(), file.rows.begin() + static_cast<std::ptrdiff_t>(count));
        waiting_ -= count;
        file.writtenLate += count;
    }
    return true;
}

void LogBacklog::retry(FileSystem& files) {
    for (auto it = files_.begin(); it != files_.end();) {
        if (!drain(files, it->first, it->second)) {
            ++it;
            continue;
        }
        const std::string path = it->first;
        const std::uint64_t written = it->second.writtenLate;
        it = files_.erase(it);
        if (writableAgain) writableAgain(path, written);
    }
}

std::vector<std::string> LogBacklog::waitingFiles() const {
    std::vector<std::string> paths;
    for (const auto& [path, file] : files_) paths.push_back(path);
    return paths;
}

std::vector<LogBacklog::Unwritten> LogBacklog::finish(FileSystem& files) {
    retry(files);
    std::vector<Unwritten> left;
    for (const auto& [path, file] : files_)
        left.push_back({path, file.rows.size(), file.rows.front().decoded, file.rows.back().decoded, file.noRoom});
    files_.clear();
    waiting_ = 0;
    return left;
}

void logReading(const LogFiles& to, const LogRow& row) {
    writeRow(to, row, Field::txttempfilename, "Time,Tx. No.,Status,S Level,Value 1,Value 2",
             [&] { return rowStart(row); });
}

void logReadingWithSerial(const LogFiles& to, const LogRow& row, const std::string& serial) {
    writeRow(to, row, Field::txtpulsefilename, "Time,Tx. No.,Status,S Level,Value 1,Value 2,Serial no.",
             [&] { return rowStart(row) + "," + serial; });
}

}  // namespace ravo
