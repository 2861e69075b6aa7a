// java.exe of a test runtime home under Wine: a stand-in for the java
// program of Java 25 and later in the one call the launcher makes of it,
// which makes the AOT cache from the configuration the VM recorded:
//   java @ARGUMENTFILE
// It reads the argument file as the JDK's launcher does (words apart by
// blanks and line ends; in double quotes a backslash makes the next
// character plain, \n and \r stand for line ends), logs each word as
// "javaarg <word>" to ZEMBRA_TESTVM_LOG, and with -XX:AOTMode=create writes
// the file of -XX:AOTCache= when the file of -XX:AOTConfiguration= is
// there. Exit code 0 when it wrote the cache, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "logText.h"

namespace {

std::vector<std::string> readWords(const char* path) {
    std::vector<std::string> words;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return words;
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            inWord = true;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    char next = text[++i];
                    word += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
                } else {
                    word += text[i];
                }
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

void logWord(const std::string& word) {
    const char* path = std::getenv("ZEMBRA_TESTVM_LOG");
    if (path == nullptr || *path == 0) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "javaarg %s\n", escaped(word).c_str());
        std::fclose(f);
    }
}

std::string valueOf(const std::vector<std::string>& words, const std::string& prefix) {
    for (const std::string& word : words) {
        if (word.compare(0, prefix.size(), prefix) == 0) return word.substr(prefix.size());
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '@') return 1;
    std::vector<std::string> words = readWords(argv[1] + 1);
    for (const std::string& word : words) logWord(word);
    std::string configuration = valueOf(words, "-XX:AOTConfiguration=");
    std::string cache = valueOf(words, "-XX:AOTCache=");
    if (valueOf(words, "-XX:AOTMode=") != "create" || cache.empty() ||
        GetFileAttributesA(configuration.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return 1;
    }
    HANDLE file = CreateFileA(cache.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_READONLY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, "testvm aot cache\n", 17, &written, nullptr);
    CloseHandle(file);
    return 0;
}
