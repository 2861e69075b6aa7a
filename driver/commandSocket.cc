#include "driver/commandSocket.h"

#include <chrono>
#include <cstring>

#include "config/settings.h"
#include "driver/process.h"
#include "platform/platform.h"

namespace {
// Starts the socket library for one forwarding and releases it whatever
// the outcome.
struct socketLibrary {
    socketLibrary() { platform::startSockets(); }
    ~socketLibrary() { platform::stopSockets(); }
    socketLibrary(const socketLibrary&) = delete;
    socketLibrary& operator=(const socketLibrary&) = delete;
};

// Prints line in debug mode; a failed send answers false.
bool reportSocketError(const char* line) {
    if (debugFlag) platform::writeOutput(true, line);
    return false;
}
}  // namespace

bool sendCommand(const char* host, int port, const char* command, int timeoutMillis) {
    trace("sendCommand %s\n", command);
    switch (
        platform::sendOverTcp(host, port & 0xFFFF, command, std::strlen(command), timeoutMillis)) {
    case platform::sendResult::sent:
        return true;
    case platform::sendResult::noHost:
        return false;
    case platform::sendResult::noSocket:
        return reportSocketError("Can't create socket\n");
    case platform::sendResult::sendFailed:
        return reportSocketError("Can't send message\n");
    case platform::sendResult::closeFailed:
        return reportSocketError("Error on closing socket\n");
    case platform::sendResult::timedOut:
        return reportSocketError("No answer on the socket in time\n");
    case platform::sendResult::otherUser:
        // Whoever else holds the port must not learn the document's path.
        trace("Port %d is held by another user's process: not sent\n", port & 0xFFFF);
        return false;
    }
    return false;
}

bool forwardDocuments(const javaVm& launcher) {
    socketLibrary sockets;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(forwardTimeoutMillis);
    stringArray documents = launcher.copyAppParams();
    for (int i = 0; i < documents.size(); ++i) {
        ownedText document(resolvePath(nullptr, documents[i]));
        ownedText command(concatStrings("open ", document.get()));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !sendCommand("127.0.0.1", launcher.socketPort, command.get(),
                                              static_cast<int>(left.count()))) {
            return false;
        }
    }
    return true;
}
