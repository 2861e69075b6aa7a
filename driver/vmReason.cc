#include "driver/vmReason.h"

#include <cstring>

namespace {

// The line with which HotSpot begins the report of a failed initialisation;
// the reason is the line after it.
constexpr char initialisationMarker[] = "Error occurred during initialization of VM";

// HotSpot's warnings read "<VM name> warning: ...".
constexpr char warningMark[] = "VM warning: ";

}  // namespace

void vmReasonLines::clear() {
    length_ = 0;
    first_[0] = 0;
    afterMarker_[0] = 0;
    marker_ = marker::unseen;
}

bool vmReasonLines::isMarker() const {
    return length_ == sizeof initialisationMarker - 1 &&
           std::memcmp(line_, initialisationMarker, length_) == 0;
}

bool vmReasonLines::isWarning() const { return std::strstr(line_, warningMark) != nullptr; }

void vmReasonLines::endLine() {
    line_[length_] = 0;
    if (marker_ == marker::seen) {
        std::memcpy(afterMarker_, line_, length_ + 1);
        marker_ = marker::followed;
    } else if (marker_ == marker::unseen && isMarker()) {
        marker_ = marker::seen;
    } else if (first_[0] == 0 && !isWarning()) {
        std::memcpy(first_, line_, length_ + 1);
    }
    length_ = 0;
}

void vmReasonLines::take(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\n') {
            if (length_ != 0) endLine();  // empty lines say nothing
        } else if (c != '\r' && length_ + 1 < lineSize) {
            line_[length_++] = c;
        }
    }
}

const char* vmReasonLines::reason() {
    line_[length_] = 0;
    switch (marker_) {
    case marker::followed:
        return afterMarker_;
    case marker::seen:
        return line_;  // the reason is being printed, or nothing came after the marker
    case marker::unseen:
        break;
    }
    if (first_[0] != 0) return first_;
    return length_ != 0 && !isMarker() && !isWarning() ? line_ : "";
}
