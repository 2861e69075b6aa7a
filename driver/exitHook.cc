#include "driver/exitHook.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// The VM's output while it is being created with the class cache's
// recording options: held back until the creation has succeeded, and
// dropped when the VM refuses them, so that the refusal never shows.
std::atomic<bool> holdingOutput{false};
std::atomic_flag heldLock = ATOMIC_FLAG_INIT;
struct heldText {
    std::FILE* stream;
    std::string text;
};
std::vector<heldText>* heldOutput = nullptr;
void (*creationRefused)() = nullptr;

// Keeps the text for later; false when it is not held.
bool holdOutput(std::FILE* stream, const char* text, std::size_t length) {
    if (!holdingOutput) return false;
    while (heldLock.test_and_set(std::memory_order_acquire)) {
    }
    bool held = holdingOutput;
    if (held) heldOutput->push_back({stream, std::string(text, length)});
    heldLock.clear(std::memory_order_release);
    return held;
}

// Ends the holding; passes the held output on when pass.
void releaseOutput(bool pass) {
    if (!holdingOutput.exchange(false)) return;
    while (heldLock.test_and_set(std::memory_order_acquire)) {
    }
    std::unique_ptr<std::vector<heldText>> held(heldOutput);
    heldOutput = nullptr;
    heldLock.clear(std::memory_order_release);
    if (pass) {
        for (const heldText& part : *held)
            platform::writeVmOutput(part.stream, part.text.data(), part.text.size());
    }
}

// A creation with the recording options failed: the handler notes that
// and runs the launch again without them, in place of this process; when
// it cannot, the held output shows, and the failure with it.
void refuseCreation() {
    void (*refused)() = creationRefused;
    creationRefused = nullptr;
    if (refused != nullptr) refused();
    releaseOutput(true);
}

std::atomic<const char*> heldBackReport{nullptr};
std::atomic<bool> dropLineEnd{false};
std::atomic<bool> reportSeen{false};

// Whether the text is the held-back report or the line's end after it.
bool heldBack(const char* text, std::size_t length) {
    if (dropLineEnd.exchange(false) && length == 1 && text[0] == '\n') return true;
    const char* marker = heldBackReport.load();
    if (marker == nullptr || std::strstr(text, marker) == nullptr) return false;
    heldBackReport = nullptr;
    reportSeen = true;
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

void endVmCreation() {
    creatingVm = false;
    creationRefused = nullptr;
    releaseOutput(true);
}

void holdVmCreationOutput(void (*refused)()) {
    heldOutput = new std::vector<heldText>();
    creationRefused = refused;
    holdingOutput = true;
}

bool vmReportSeen() { return reportSeen; }

void holdBackVmReport(const char* marker) {
    dropLineEnd = false;
    reportSeen = false;
    heldBackReport = marker;
}

void raiseVmCreationFailure() {
    refuseCreation();
    endVmCreation();
    const char* reason = creationOutput.reason();
    if (reason[0] != 0) raiseFailure(msg::vmCreationFailedWith, reason);
    raiseFailure(msg::vmCreationFailed);
}

void JNICALL abortHook() {
    if (creatingVm) refuseCreation();
    platform::removeTempFiles();
    if (!creatingVm.exchange(false)) return;
    // The making mode of the class cache runs unseen.
    if (recordToMake != nullptr) std::_Exit(failureExitCode);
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
    if (holdOutput(stream, text, static_cast<std::size_t>(length))) return length;
    platform::writeVmOutput(stream, text, static_cast<std::size_t>(length));
    return length;
}
