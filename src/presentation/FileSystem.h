// The file operations of the reading logs and the error file: folder and file
// tests and appending text. Every append opens, writes and closes the file, and
// writes its bytes whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace ravo {

enum class FileOutcome {
    Ok,
    Denied,  // the file exists but may not be written: no permission, or another process holds a lock on it
    NoRoom,  // no room for the bytes: the disk is full, the quota reached or the file at its largest size
    Failed   // any other failure (missing folder, ...)
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool folderExists(const std::string& path) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // Opens the file for appending (creating it when missing), writes the bytes
    // (possibly none) and closes it again.
    virtual FileOutcome append(const std::string& path, std::string_view bytes) = 0;
    // Creates a folder (and the folders above it); true when it exists afterwards.
    virtual bool createFolder(const std::string& path) = 0;
    // Why the last append that did not succeed failed, in the system's words
    // ("No space left on device"); empty when not known.
    virtual std::string lastError() const { return {}; }
};

// The machine's file system.
class DiskFileSystem : public FileSystem {
public:
    bool folderExists(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    FileOutcome append(const std::string& path, std::string_view bytes) override;
    bool createFolder(const std::string& path) override;
    std::string lastError() const override;

private:
    int lastErrno_ = 0;
};

// No folder exists and nothing can be written: for runs that must not touch disk.
class NoFileSystem : public FileSystem {
public:
    bool folderExists(const std::string&) override { return false; }
    bool fileExists(const std::string&) override { return false; }
    FileOutcome append(const std::string&, std::string_view) override { return FileOutcome::Failed; }
    bool createFolder(const std::string&) override { return false; }
};

}  // namespace ravo
