#include "tools/signing.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "driver/endRecord.h"
#include "platform/platform.h"
#include "tools/bundle.h"
#include "tools/temporaryFile.h"
#include "tools/toolSystem.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t longestPassword = 4096;

#ifdef _WIN32
const char toolFile[] = "osslsigncode.exe";
#else
const char toolFile[] = "osslsigncode";
#endif

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The last lines of osslsigncode's output, on one line.
std::string toolWords(const fs::path& log) {
    std::string text = readAll(log), words;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    std::size_t first = lines.size() > 4 ? lines.size() - 4 : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        words += (words.empty() ? "" : "; ") + lines[i];
    }
    return words.empty() ? "no output" : words;
}

// Signs in into out with osslsigncode; its exit code, its words in log.
int sign(const signingKey& key, const fs::path& in, const fs::path& out, const fs::path& log) {
    // An empty password is no secret, and an empty pipe is no password to
    // osslsigncode.
    std::vector<std::string> args = {"sign", "-pkcs12", key.certificate, "-h", "sha256"};
    if (key.password.empty()) {
        args.insert(args.end(), {"-pass", ""});
    } else {
        args.insert(args.end(), {"-readpass", secretSource()});
    }
    args.insert(args.end(), {"-in", in.string(), "-out", out.string()});
    return runWithSecret(key.tool, args, key.password, log);
}

void writeLength(const fs::path& path, std::uint64_t at, std::size_t length) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    const char bytes[2] = {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes, 2);
    file.close();
    if (!file) {
        throw bundleError("cannot write '" + path.string() + "'");
    }
}

}  // namespace

signingKey loadSigningKey(const std::string& certificate, const std::string* passwordFile) {
    signingKey key;
    ownedText tool(platform::findProgramOnPath(toolFile));
    if (!tool) {
        throw bundleError(
            std::string("cannot sign: ") + toolFile +
            " is not on the PATH (install osslsigncode; on Debian: apt-get install osslsigncode)");
    }
    key.tool = tool.get();
    if (!std::ifstream(fs::path(certificate), std::ios::binary)) {
        throw bundleError("cannot open the certificate '" + certificate + "'");
    }
    key.certificate = certificate;
    if (passwordFile) {
        std::ifstream in(fs::path(*passwordFile), std::ios::binary);
        if (!in) {
            throw bundleError("cannot open the password file '" + *passwordFile + "'");
        }
        std::getline(in, key.password);
        if (in.bad()) {
            throw bundleError("cannot read the password file '" + *passwordFile + "'");
        }
        if (!key.password.empty() && key.password.back() == '\r') {
            key.password.pop_back();
        }
        if (key.password.size() > longestPassword) {
            throw bundleError("the password in '" + *passwordFile + "' is longer than 4096 bytes");
        }
    }
    return key;
}

void signProgram(const fs::path& path, std::uint64_t lengthField, std::size_t commentLength,
                 const signingKey& key) {
    temporaryFolder work(path);
    const fs::path signedCopy = work.path() / "signed.exe";
    work.willHold(signedCopy);
    std::error_code error;
    const std::uint64_t unsignedSize = fs::file_size(path, error);
    if (error) {
        throw bundleError("cannot read '" + path.string() + "'");
    }
    std::size_t reserved = 0;
    for (int round = 0; round < 4; ++round) {
        const fs::path log = work.path() / ("osslsigncode-" + std::to_string(round) + ".log");
        work.willHold(log);
        if (sign(key, path, signedCopy, log) != 0) {
            throw bundleError("cannot sign with the certificate '" + key.certificate +
                              "' (a wrong password, or not a PKCS#12 file?): osslsigncode says: " +
                              toolWords(log));
        }
        std::uint64_t signedSize = fs::file_size(signedCopy, error);
        if (error || signedSize < unsignedSize) {
            throw bundleError("osslsigncode wrote no signed program");
        }
        const std::uint64_t appended = signedSize - unsignedSize;
        if (appended == reserved) {
            fs::rename(signedCopy, path, error);
            if (error) {
                throw bundleError("cannot replace '" + path.string() + "': " + error.message());
            }
            return;
        }
        if (commentLength + appended > largestArchiveComment) {
            throw bundleError("the signature takes " + std::to_string(appended) +
                              " bytes, which with the directives do not fit in an archive comment "
                              "of at most 65535");
        }
        reserved = static_cast<std::size_t>(appended);
        writeLength(path, lengthField, commentLength + reserved);
        fs::remove(signedCopy, error);
    }
    throw bundleError("the signature's size changes from one signing to the next");
}
