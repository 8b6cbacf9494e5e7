#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "presentation/FileSystem.h"

namespace ravo {
namespace {

// True when another process holds a lock on the open file: a POSIX or open-file-
// description record lock (the OFD query sees both kinds), or a whole-file flock.
bool lockedByOthers(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return false;
}

bool noRoom(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

}  // namespace

bool DiskFileSystem::folderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskFileSystem::fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileOutcome DiskFileSystem::append(const std::string& path, std::string_view bytes) {
    const bool existed = fileExists(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastErrno_ = errno;
        if (existed && (errno == EACCES || errno == EPERM)) return FileOutcome::Denied;
        return noRoom(errno) ? FileOutcome::NoRoom : FileOutcome::Failed;
    }
    if (existed && lockedByOthers(fd)) {
        ::close(fd);
        return FileOutcome::Denied;
    }
    // The size before, to cut a write that failed half-way back to it.
    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    int error = 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (error != 0 && before >= 0) (void)!::ftruncate(fd, before);
    // A file system may tell only at the close that the bytes did not fit.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        if (before >= 0) (void)!::truncate(path.c_str(), before);
    }
    if (error == 0) return FileOutcome::Ok;
    lastErrno_ = error;
    // A file made here goes again, so that the next try starts it with its header.
    if (!existed && before >= 0) ::unlink(path.c_str());
    return noRoom(error) ? FileOutcome::NoRoom : FileOutcome::Failed;
}

std::string DiskFileSystem::lastError() const { return lastErrno_ != 0 ? std::strerror(lastErrno_) : std::string(); }

bool DiskFileSystem::createFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return folderExists(path);
}

}  // namespace ravo
