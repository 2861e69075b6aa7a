// The test VM's log (ZEMBRA_TESTVM_LOG), shared with the test java program:
// one event per line, its text with '%', the bytes below 0x20 and 0x7f as
// %XX, so that a text of any bytes stays on its line (tests/common/e2e.py
// reads them back).
#pragma once

#include <cstdio>
#include <string>

inline std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '%' || c < 0x20 || c == 0x7f) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
