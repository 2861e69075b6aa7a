// The reason a Java VM gives when its creation fails, picked from what it
// prints while being created.
#pragma once

#include <cstddef>

// Reads the VM's printing line by line and keeps its reason: the line after
// "Error occurred during initialization of VM" when it prints that (the
// lines after it may be a stack trace), else the first line it prints that
// is not a warning (an unrecognised option's report, whose later lines
// are suggestions). Fixed buffers and no allocation, so that the abort
// hook may ask for it; a line is kept to its first 1023 bytes.
class vmReasonLines {
public:
    // Forgets everything read so far.
    void clear();
    // Reads text as the VM printed it; lines end with "\n", "\r" is dropped.
    void take(const char* text, std::size_t length);
    // The reason so far, counting a line not yet ended; empty when there is
    // none. Valid until the next take or clear.
    const char* reason();

private:
    static constexpr std::size_t lineSize = 1024;
    enum class marker { unseen, seen, followed };

    // Whether the line in line_ is the marker; a warning of the VM's.
    bool isMarker() const;
    bool isWarning() const;
    void endLine();

    char line_[lineSize] = {};
    std::size_t length_ = 0;
    char first_[lineSize] = {};
    char afterMarker_[lineSize] = {};
    marker marker_ = marker::unseen;
};
