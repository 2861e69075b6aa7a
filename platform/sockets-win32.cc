// The command socket on Windows: the sending side (one TCP connection
// within a deadline, sent only to a listener of this user) and the owner
// check of a connection, both over the system's TCP tables.
// winsock2.h must come before windows.h, and windows.h before iphlpapi.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/kernelHandle-win32.h"
#include "platform/ownedHandle.h"
#include "platform/platform.h"
#include "platform/userSid-win32.h"

namespace platform {

namespace {

// A socket, closed when its owner goes.
struct socketTraits {
    using type = SOCKET;
    static SOCKET none() { return INVALID_SOCKET; }
    static bool valid(SOCKET s) { return s != INVALID_SOCKET; }
    static bool close(SOCKET s) { return closesocket(s) != SOCKET_ERROR; }
};
using tcpSocket = ownedHandle<socketTraits>;

}  // namespace

void startSockets() {
    WSADATA data;
    WSAStartup(0x0002, &data);
}

void stopSockets() { WSACleanup(); }

namespace {

// Milliseconds left until deadline, never below 0.
long millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
}

enum class socketWait { ready, failed, timedOut };

// Waits until s can be written (or read, with forReading) or the deadline
// passes. A connection that fails while being made counts as failed.
// Each select names the socket once: Wine's server fails an assertion, now
// and then, on a wait that names one socket in two sets (writable and
// failed), and every later program of the prefix then hangs. A connection
// that fails never becomes writable; its error is asked for between
// slices of the wait instead. A reset connection is readable.
socketWait waitFor(SOCKET s, bool forReading, std::chrono::steady_clock::time_point deadline) {
    constexpr long sliceMillis = 50;
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(s, &ready);
        long left = millisecondsLeft(deadline);
        long slice = forReading || left < sliceMillis ? left : sliceMillis;
        timeval timeout{slice / 1000, (slice % 1000) * 1000};
        int count = select(0, forReading ? &ready : nullptr, forReading ? nullptr : &ready, nullptr,
                           &timeout);
        if (count < 0) return socketWait::failed;
        if (count > 0) return socketWait::ready;
        if (!forReading) {
            int error = 0;
            int size = sizeof error;
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
                error != 0)
                return socketWait::failed;
        }
        if (millisecondsLeft(deadline) == 0) return socketWait::timedOut;
    }
}

// What a wait that did not end ready makes of a send.
sendResult failedSend(socketWait wait) {
    return wait == socketWait::timedOut ? sendResult::timedOut : sendResult::sendFailed;
}

// A table of the system's TCP sockets with their owning processes,
// freed when the object goes. Empty when the system gives none.
class tcpTable {
public:
    tcpTable(ULONG family, TCP_TABLE_CLASS kind) {
        // Loaded only here, so that no other start pays for the library.
        using getTable = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
        static const auto GetExtendedTcpTable = reinterpret_cast<getTable>(reinterpret_cast<void*>(
            GetProcAddress(LoadLibraryA("iphlpapi.dll"), "GetExtendedTcpTable")));
        if (GetExtendedTcpTable == nullptr) return;
        DWORD size = 0;
        // The table can grow between the two calls: ask again while it does.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD result = GetExtendedTcpTable(data_.empty() ? nullptr : data_.data(), &size, FALSE,
                                               family, kind, 0);
            if (result == NO_ERROR && !data_.empty()) return;
            if (result != ERROR_INSUFFICIENT_BUFFER) break;
            data_.assign(size, 0);
        }
        data_.clear();
    }
    // The table's rows as the type the table class gives, or null.
    template <typename table>
    const table* get() const {
        return data_.empty() ? nullptr : reinterpret_cast<const table*>(data_.data());
    }

private:
    std::vector<unsigned char> data_;
};

enum class processUser { same, other, unknown };

// Whether process id runs as the same user as this process. Process 0 is
// no process: the system names no owner (Wine does that for every socket).
processUser userOfProcess(DWORD id) {
    if (id == 0) return processUser::unknown;
    std::vector<unsigned char> mine = userSidOf(GetCurrentProcess());
    kernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    // A process that this user may not look into is another user's.
    std::vector<unsigned char> theirs;
    if (process.valid()) theirs = userSidOf(process.get());
    return !mine.empty() && !theirs.empty() && EqualSid(mine.data(), theirs.data())
               ? processUser::same
               : processUser::other;
}

bool isLoopbackOrAny(DWORD address) {
    return address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY);
}

bool isLoopbackOrAny(const UCHAR (&address)[16]) {
    static const UCHAR any[16] = {};
    static const UCHAR mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    return std::memcmp(address, any, 16) == 0 || std::memcmp(address, mapped, 16) == 0;
}

// Whether every socket listening on port that takes connections to
// 127.0.0.1 runs as this user, and there is one. A listener whose owner the
// system does not name counts as this user's: real Windows names the owner
// of every listening socket, Wine names none.
bool listenerIsOurs(u_short port) {
    bool found = false;
    // Whether no listener of the table on port runs as another user.
    auto allOurs = [&](const auto* table, auto localAddress) {
        for (DWORD i = 0; table != nullptr && i < table->dwNumEntries; ++i) {
            const auto& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port ||
                !isLoopbackOrAny(row.*localAddress))
                continue;
            found = true;
            if (userOfProcess(row.dwOwningPid) == processUser::other) return false;
        }
        return true;
    };
    tcpTable ipv4(AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    if (!allOurs(ipv4.get<MIB_TCPTABLE_OWNER_PID>(), &MIB_TCPROW_OWNER_PID::dwLocalAddr))
        return false;
    tcpTable ipv6(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
    if (!allOurs(ipv6.get<MIB_TCP6TABLE_OWNER_PID>(), &MIB_TCP6ROW_OWNER_PID::ucLocalAddr))
        return false;
    return found;
}

// The owning process of the connection from 127.0.0.1:localPort to
// 127.0.0.1:remotePort, in either table; 0 when there is none.
DWORD connectionOwner(u_short localPort, u_short remotePort) {
    tcpTable ipv4(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (const auto* table = ipv4.get<MIB_TCPTABLE_OWNER_PID>()) {
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == localPort &&
                ntohs(static_cast<u_short>(row.dwRemotePort)) == remotePort &&
                row.dwLocalAddr == htonl(INADDR_LOOPBACK) &&
                row.dwRemoteAddr == htonl(INADDR_LOOPBACK)) {
                return row.dwOwningPid;
            }
        }
    }
    tcpTable ipv6(AF_INET6, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (const auto* table = ipv6.get<MIB_TCP6TABLE_OWNER_PID>()) {
        static const UCHAR mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == localPort &&
                ntohs(static_cast<u_short>(row.dwRemotePort)) == remotePort &&
                std::memcmp(row.ucLocalAddr, mapped, 16) == 0 &&
                std::memcmp(row.ucRemoteAddr, mapped, 16) == 0) {
                return row.dwOwningPid;
            }
        }
    }
    return 0;
}

}  // namespace

bool peerIsSameUser(int peerPort, int localPort) {
    DWORD owner = connectionOwner(static_cast<u_short>(peerPort & 0xFFFF),
                                  static_cast<u_short>(localPort & 0xFFFF));
    return userOfProcess(owner) == processUser::same;
}

sendResult sendOverTcp(const char* host, int port, const char* bytes, std::size_t count,
                       int timeoutMillis) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    hostent* entry = gethostbyname(host);
    if (entry == nullptr || entry->h_addr_list[0] == nullptr) return sendResult::noHost;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    std::memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof address.sin_addr);

    tcpSocket connection(socket(AF_INET, SOCK_STREAM, 0));
    if (connection.get() == INVALID_SOCKET) return sendResult::noSocket;
    const SOCKET s = connection.get();
    // Non-blocking throughout, so that no step waits past the deadline.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return sendResult::noSocket;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return sendResult::sendFailed;
        // A listener whose accept queue is full never answers.
        socketWait connected = waitFor(s, false, deadline);
        if (connected != socketWait::ready) return failedSend(connected);
    }
    if (!listenerIsOurs(static_cast<u_short>(port & 0xFFFF))) return sendResult::otherUser;

    std::size_t done = 0;
    while (done < count) {
        int sent = send(s, bytes + done, static_cast<int>(count - done), 0);
        if (sent != SOCKET_ERROR) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return sendResult::sendFailed;
        socketWait writable = waitFor(s, false, deadline);
        if (writable != socketWait::ready) return failedSend(writable);
    }
    // The end of the stream ends the command. The connection then stays
    // open until the peer closes it: a peer that read the whole command
    // closes it in order, one that dropped it unread resets it (and the
    // document has not arrived), one that never reads never closes it. The
    // peer can also still see who is sending while it reads.
    if (shutdown(s, SD_SEND) != 0) return sendResult::sendFailed;
    for (;;) {
        char ignored[256];
        int got = recv(s, ignored, sizeof ignored, 0);
        if (got == 0) break;
        if (got > 0) continue;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return sendResult::sendFailed;
        socketWait readable = waitFor(s, true, deadline);
        if (readable != socketWait::ready) return failedSend(readable);
    }
    return connection.close() ? sendResult::sent : sendResult::closeFailed;
}

}  // namespace platform
