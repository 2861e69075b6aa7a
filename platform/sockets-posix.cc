// The command socket's sending side on POSIX systems: one TCP connection
// within a deadline, sent only to a listener of this user (the kernel's
// socket tables name each listener's owner).
#include "platform/platform.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fileDescriptor-posix.h"
#include "platform/ownedHandle.h"

namespace platform {

namespace {

// An address list from getaddrinfo, released when its owner goes.
struct addressListTraits {
    using type = addrinfo*;
    static addrinfo* none() { return nullptr; }
    static bool valid(addrinfo* list) { return list != nullptr; }
    static bool close(addrinfo* list) {
        freeaddrinfo(list);
        return true;
    }
};
using addressList = ownedHandle<addressListTraits>;

}  // namespace

void startSockets() {}
void stopSockets() {}

namespace {

// Milliseconds left until deadline, never below 0.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is ready for events or the deadline passes; false on the
// deadline (or a failed wait).
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Whether hex (the form /proc/net/tcp and tcp6 print an address in: each
// 32-bit word of the address as it lies in memory, in hexadecimal) is an
// address on which a listener takes connections to 127.0.0.1: that
// address itself or the wildcard, in either table.
bool reachesLoopback(const std::string& hex) {
    std::uint32_t words[4] = {};
    const std::size_t count = hex.size() / 8;
    if ((count != 1 && count != 4) || hex.size() % 8 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return false;
        words[i / 8] = words[i / 8] << 4 | digit;
    }
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    if (count == 1) return words[0] == loopback || words[0] == htonl(INADDR_ANY);
    in6_addr address;
    std::memcpy(&address, words, sizeof address);
    return IN6_IS_ADDR_UNSPECIFIED(&address) ||
           (IN6_IS_ADDR_V4MAPPED(&address) && words[3] == loopback);
}

// Whether every socket listening on port that a connection to 127.0.0.1
// can reach belongs to this process's effective user, and there is one.
// The kernel's tables name each socket's owner.
bool listenerIsOurs(std::uint16_t port) {
    const unsigned long me = geteuid();
    bool found = false;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);  // the column names
        while (std::getline(lines, line)) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits;
            unsigned long uid = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                  uid))
                continue;
            std::size_t colon = local.find(':');
            if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
            if (!reachesLoopback(local.substr(0, colon))) continue;
            if (uid != me) return false;
            found = true;
        }
    }
    return found;
}

}  // namespace

sendResult sendOverTcp(const char* host, int port, const char* bytes, std::size_t count,
                       int timeoutMillis) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addressList found;
    if (getaddrinfo(host, nullptr, &hints, found.out()) != 0 || !found.valid()) {
        return sendResult::noHost;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found.get()->ai_addr)->sin_addr;

    // Non-blocking throughout, so that no step waits past the deadline.
    fileDescriptor connection(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.valid()) return sendResult::noSocket;
    const int fd = connection.get();
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return sendResult::sendFailed;
        // A listener whose accept queue is full never answers.
        if (!waitFor(fd, POLLOUT, deadline)) return sendResult::timedOut;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return sendResult::sendFailed;
        }
    }
    if (!listenerIsOurs(static_cast<std::uint16_t>(port & 0xFFFF))) return sendResult::otherUser;

    std::size_t done = 0;
    while (done < count) {
        // MSG_NOSIGNAL: a closed peer must not end the launcher with SIGPIPE.
        ssize_t sent = send(fd, bytes + done, count - done, MSG_NOSIGNAL);
        if (sent >= 0) {
            done += static_cast<std::size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLOUT, deadline)) return sendResult::timedOut;
        } else if (errno != EINTR) {
            return sendResult::sendFailed;
        }
    }
    // The end of the stream ends the command. The connection then stays
    // open until the peer closes it: a peer that read the whole command
    // closes it in order, one that dropped it unread resets it (and the
    // document has not arrived), one that never reads never closes it. The
    // peer can also still see who is sending while it reads.
    if (shutdown(fd, SHUT_WR) != 0) return sendResult::sendFailed;
    for (;;) {
        char ignored[256];
        ssize_t got = recv(fd, ignored, sizeof ignored, 0);
        if (got == 0) break;
        if (got > 0 || errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return sendResult::sendFailed;
        if (!waitFor(fd, POLLIN, deadline)) return sendResult::timedOut;
    }
    return connection.close() ? sendResult::sent : sendResult::closeFailed;
}

}  // namespace platform
