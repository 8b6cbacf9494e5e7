/*
 * Opens a pseudo-terminal pair and holds both ends, with the slave side raw and both ends
 * close-on-exec. write() loops until every byte is out, retrying after a signal and waiting in 100
 * ms polls only when a stop test is given. read() does one poll and at most one read of up to 4096
 * bytes. Both close calls set their descriptor to -1, so a second close does nothing and later
 * writes fail while reads return empty.
 */
#include "sim/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ravo::sim {

Pty::Pty() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    path_ = name;
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios tio{};
    // When the attributes cannot be read, the slave keeps its defaults without an error.
    if (tcgetattr(slave_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    // A program started from this process does not inherit either end.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
    releaseSlave();
    closeMaster();
}

bool Pty::write(std::string_view bytes, const std::function<bool()>& stopped) {
    while (!bytes.empty()) {
        // Checked on every pass, so closeMaster() between writes ends the loop.
        if (master_ < 0) return false;
        if (stopped && stopped()) return false;
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without a stop test a full master fails at once, as does any error other than a full
            // master.
            if (errno != EAGAIN || !stopped) return false;
            // A signal may come just before the wait: the short timeout bounds how long it goes unseen.
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        // After a short write the rest is written in the next pass.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string Pty::read(int timeoutMs) {
    std::string out;
    if (master_ < 0) return out;
    pollfd p{master_, POLLIN, 0};
    // A timeout, a poll error or a wake without data (such as a hang-up) gives empty.
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return out;
    char buf[4096];
    // Only one read: further waiting bytes need another call, and an end of file or error gives
    // empty.
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) out.assign(buf, static_cast<size_t>(n));
    return out;
}

void Pty::releaseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

void Pty::closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

}  // namespace ravo::sim
