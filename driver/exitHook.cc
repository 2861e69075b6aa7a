#include "driver/exitHook.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "config/settings.h"
#include "driver/catalogue.h"
#include "driver/launcher.h"
#include "driver/process.h"
#include "driver/vmReason.h"
#include "platform/platform.h"

void JNICALL exitHook(jint code) {
    hookExitCode = code;
    for (int i = 0; i < exitTempFiles.size(); ++i) platform::deleteFile(exitTempFiles[i]);
    currentLauncher->exitCode = code;
    currentLauncher->vmEnded();
    // Nothing may travel back into the VM: a restart that fails loudly ends
    // the process here.
    try {
        if (currentLauncher->shouldRestart()) restartProgram();
    } catch (launchException& failure) {
        showFailure(failure.release());
    } catch (const std::bad_alloc&) {
        showFailure(msg::outOfMemory);
    }
    std::exit(code);
}

namespace {

std::atomic<bool> creatingVm{false};

std::atomic<const char*> heldBackReport{nullptr};
std::atomic<bool> dropLineEnd{false};

// Whether the text is the held-back report or the line's end after it.
bool heldBack(const char* text, std::size_t length) {
    if (dropLineEnd.exchange(false) && length == 1 && text[0] == '\n') return true;
    const char* marker = heldBackReport.load();
    if (marker == nullptr || std::strstr(text, marker) == nullptr) return false;
    heldBackReport = nullptr;
    dropLineEnd = text[length - 1] != '\n';
    return true;
}

// What the VM printed while being created, read for its reason; fixed
// buffers, so that the abort hook needs no memory.
vmReasonLines creationOutput;

}  // namespace

void beginVmCreation() {
    creationOutput.clear();
    creatingVm = true;
}

void endVmCreation() { creatingVm = false; }

void holdBackVmReport(const char* marker) {
    dropLineEnd = false;
    heldBackReport = marker;
}

void raiseVmCreationFailure() {
    endVmCreation();
    const char* reason = creationOutput.reason();
    if (reason[0] != 0) raiseFailure(msg::vmCreationFailedWith, reason);
    raiseFailure(msg::vmCreationFailed);
}

void JNICALL abortHook() {
    platform::removeTempFiles();
    if (!creatingVm.exchange(false)) return;
    char message[4096];
    const char* reason = creationOutput.reason();
    if (reason[0] == 0) {
        std::snprintf(message, sizeof message, "%s", messageText(msg::vmCreationFailed));
    } else {
        std::snprintf(message, sizeof message, messageText(msg::vmCreationFailedWith), reason);
    }
    displayFailure(message);
    // The VM is half made and its threads run: no exit handlers, no
    // destructors, as the VM's own ending would do.
    std::fflush(nullptr);
    std::_Exit(failureExitCode);
}

jint JNICALL vmOutputHook(std::FILE* stream, const char* format, va_list arguments) {
    char small[1024];
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return length;
    const char* text = small;
    std::unique_ptr<char[]> large;
    if (static_cast<std::size_t>(length) >= sizeof small) {
        large.reset(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
        if (large == nullptr) return -1;
        std::vsnprintf(large.get(), static_cast<std::size_t>(length) + 1, format, arguments);
        text = large.get();
    }
    if (length > 0 && heldBack(text, static_cast<std::size_t>(length))) return length;
    if (creatingVm) creationOutput.take(text, static_cast<std::size_t>(length));
    platform::writeVmOutput(stream, text, static_cast<std::size_t>(length));
    return length;
}
