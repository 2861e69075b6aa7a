#include "config/configFile.h"

#include <cstring>
#include <limits>

#include "driver/catalogue.h"

std::unique_ptr<platform::readFile> openForRead(const char* path) {
    auto file = std::make_unique<platform::readFile>(path);
    if (!file->valid()) raiseFailure(msg::cannotOpenFile, path);
    return file;
}

std::int32_t fileSize(const char* path) {
    std::int64_t size = openForRead(path)->size();
    if (size < 0) return 0;
    // The size is a signed 32-bit number; a larger file reads as the largest
    // size that number holds rather than as a negative or wrapped one.
    if (size > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(size);
}

char* readBlock(const char* path, std::int64_t offset, std::int32_t count) {
    std::unique_ptr<platform::readFile> file = openForRead(path);
    std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Zeroed, so that a short read leaves no undefined bytes behind the text
    // for a caller that looks at all count bytes.
    ownedText block(new char[wanted + 1]());
    // A read may return fewer bytes than asked for before the end of the
    // file; the block holds whatever the file still has, up to count.
    std::size_t filled = 0;
    while (filled < wanted) {
        std::size_t got = file->readAt(offset + static_cast<std::int64_t>(filled),
                                       block.get() + filled, wanted - filled);
        if (got == 0) break;
        filled += got;
    }
    block[filled] = 0;
    return block.release();
}

configFile::configFile(char* name, javaVm* vm, const configFile* including)
    : target(vm), fileName(nullptr), baseDirectory(nullptr), text(nullptr), includer(including) {
    ownedText ownedName(name);
    if (includer != nullptr) includer->checkCanInclude(name);
    ownedText content(readBlock(name, 0, fileSize(name)));
    ownedText base(resolvePath(name, ".."));
    fileName = ownedName.release();
    baseDirectory = base.release();
    text = content.release();
}

configFile::configFile(char* name, javaVm* vm, char* content)
    : target(vm), fileName(nullptr), baseDirectory(nullptr), text(nullptr) {
    ownedText ownedName(name);
    ownedText ownedContent(content);
    ownedText base(resolvePath(name, ".."));
    fileName = ownedName.release();
    baseDirectory = base.release();
    text = ownedContent.release();
}

configFile::~configFile() {
    delete[] fileName;
    delete[] baseDirectory;
    delete[] text;
}

void configFile::process() {
    eachTrimmedLine(text, [this](char* start, char* stop) {
        *stop = 0;
        applyLine(start);
    });
}

void configFile::checkCanInclude(const char* path) const {
    // Letter case tells two files apart only where the file system does.
    int (*same)(const char*, const char*) =
        platform::nativePathStyle == pathStyle::windows ? compareNoCase : std::strcmp;
    int depth = 0;  // of the file to include
    for (const configFile* reader = this; reader != nullptr; reader = reader->includer) {
        if (same(path, reader->fileName) == 0) raiseFailure(msg::includeCycle, path);
        ++depth;
    }
    if (depth > maxIncludeDepth) raiseFailure(msg::includeTooDeep, path);
}
