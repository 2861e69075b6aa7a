// Helpers shared by the unit tests.
#pragma once

#include <functional>
#include <string>

// The message a launchException raised by body carries, or "" when body
// raised nothing.
std::string failureOf(const std::function<void()>& body);

// A new empty directory under the system's temporary folder, removed with
// its contents when the object goes.
class temporaryDirectory {
public:
    temporaryDirectory();
    ~temporaryDirectory();
    temporaryDirectory(const temporaryDirectory&) = delete;
    temporaryDirectory& operator=(const temporaryDirectory&) = delete;
    const std::string& path() const { return path_; }
    // path() joined with a relative name, with the platform's separator.
    std::string operator/(const std::string& name) const;
    // Writes a file (creating its folders) and returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    std::string mkdir(const std::string& name) const;

private:
    std::string path_;
};
