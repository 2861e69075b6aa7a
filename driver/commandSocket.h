// Forwarding documents to a running instance over a local TCP connection.
#pragma once

class javaVm;

// Sends command over one connection to host:port; true when it was sent and
// the connection closed without error. Traces "sendCommand %s\n"; reports
// socket errors on standard error while tracing.
bool sendCommand(const char* host, int port, const char* command);

// Sends "open " and the absolute path of each application argument, one
// connection each, to 127.0.0.1 on the launcher's socket port. At the first
// failure clears shellFlag, so that the launch starts the VM itself.
void forwardDocuments(const javaVm& launcher);
