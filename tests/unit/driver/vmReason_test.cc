#include "driver/vmReason.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

TEST(VmReason, TheLineAfterTheInitialisationErrorElseTheFirstThatIsNoWarning) {
    struct row {
        std::initializer_list<const char*> printed;  // one text per call of the VM's
        const char* reason;
    };
    const row rows[] = {
        // Java 25 refusing a security manager: a stack trace follows.
        {{"Error occurred during initialization of VM\n",
          "java.lang.Error: A command line option has attempted to allow or enable the Security "
          "Manager. Enabling a Security Manager is not supported.\n",
          "\tat java.lang.System.initPhase3(java.base@25.0.3/System.java:1970)\n", "\n"},
         "java.lang.Error: A command line option has attempted to allow or enable the Security "
         "Manager. Enabling a Security Manager is not supported."},
        // An unknown option, with a suggestion after it (no line end on JDK 17).
        {{"Unrecognized VM option 'UseG1GCX'\n", "Did you mean '(+/-)UseG1GC'? "},
         "Unrecognized VM option 'UseG1GCX'"},
        {{"Unrecognized option: -Xnosuchoption\r\n"}, "Unrecognized option: -Xnosuchoption"},
        // A warning first.
        {{"OpenJDK 64-Bit Server VM warning: Ignoring option MaxPermSize\n",
          "Unrecognized option: -Xfoo\n"},
         "Unrecognized option: -Xfoo"},
        {{"OpenJDK 64-Bit Server VM warning: Ignoring option MaxPermSize\n"}, ""},
        // Empty lines say nothing.
        {{"\nThe Java thread stack size specified is too small. Specify at least 136k\n"},
         "The Java thread stack size specified is too small. Specify at least 136k"},
        // The VM aborts while printing its reason, in pieces.
        {{"Error occurred during ", "initialization of VM\n", "Could not reserve enough space for ",
          "object heap"},
         "Could not reserve enough space for object heap"},
        {{"Error occurred during initialization of VM\n"}, ""},
        {{"Error occurred during initialization of VM"}, ""},
        {{}, ""},
    };
    for (const row& r : rows) {
        vmReasonLines lines;
        lines.clear();
        std::string all;
        for (const char* text : r.printed) {
            lines.take(text, std::strlen(text));
            all += text;
        }
        EXPECT_STREQ(lines.reason(), r.reason) << all;
    }
}

TEST(VmReason, ALongLineIsKeptToItsFirst1023BytesAndClearForgets) {
    vmReasonLines lines;
    std::string line(5000, 'x');
    lines.take(line.data(), line.size());
    EXPECT_EQ(std::string(lines.reason()), line.substr(0, 1023));
    lines.take("\n", 1);
    EXPECT_EQ(std::string(lines.reason()), line.substr(0, 1023));
    lines.clear();
    EXPECT_STREQ(lines.reason(), "");
    const char* printed = "Error occurred during initialization of VM\nsecond\n";
    lines.take(printed, std::strlen(printed));
    EXPECT_STREQ(lines.reason(), "second");
}

}  // namespace
