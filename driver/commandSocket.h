// Forwarding documents to a running instance over a local TCP connection.
#pragma once

class javaVm;

// The time one forwarding may take, all its documents together: a peer that
// accepts nothing, never reads or never closes cannot hold a "+SHELL" start
// longer than this; the launch then starts the application itself.
constexpr int forwardTimeoutMillis = 3000;

// Sends command over one connection to host:port within timeoutMillis; true
// when it was sent and the peer closed the connection. Traces
// "sendCommand %s\n"; reports socket errors on standard error while tracing,
// and traces a port held by another user's process.
bool sendCommand(const char* host, int port, const char* command, int timeoutMillis);

// Sends "open " and the absolute path of each application argument, one
// connection each, to 127.0.0.1 on the launcher's socket port, and stops at
// the first failure. True when every document was sent; on false the launch
// starts the VM itself.
bool forwardDocuments(const javaVm& launcher);
