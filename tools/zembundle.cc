// zembundle: builds a single-file program from the ZembraW launcher and an
// application's jar, with the launcher's directives in the jar's comment.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/bundle.h"
#include "tools/manifest.h"
#include "tools/peResources.h"
#include "tools/runtimeImage.h"
#include "tools/signing.h"
#include "tools/toolSystem.h"
#include "vmhost/javaSearch.h"

namespace {

const char usage[] =
    "usage: zembundle --launcher PROGRAM --jar ARCHIVE [--directives FILE | --text TEXT]\n"
    "                 --output PROGRAM\n"
    "\n"
    "Writes PROGRAM: the launcher followed by ARCHIVE, whose ZIP comment is replaced\n"
    "by the directives (read from FILE, or TEXT itself; without either, \"mainclass\"\n"
    "with the Main-Class of ARCHIVE's manifest), followed by a \"vmparam\" line for\n"
    "each of the manifest's Add-Opens, Add-Exports and Enable-Native-Access; at most\n"
    "65535 bytes in all.\n"
    "\n"
    "For a Windows launcher, also (each optional):\n"
    "  --icon FILE.ico            the program's icon, every image of the file\n"
    "  --product-name TEXT        ProductName (and InternalName) of the version resource\n"
    "  --description TEXT         FileDescription\n"
    "  --company TEXT             CompanyName\n"
    "  --copyright TEXT           LegalCopyright\n"
    "  --version A.B.C.D          the version numbers, FileVersion and ProductVersion\n"
    "  --sign FILE.p12            an Authenticode signature, made with osslsigncode\n"
    "  --sign-password-file FILE  the certificate's password: the file's first line\n"
    "The texts are UTF-8.\n"
    "\n"
    "A runtime and a release zip (each optional):\n"
    "  --runtime JDK_HOME         makes runtime/ beside PROGRAM with the JDK's jlink: the\n"
    "                             modules jdeps finds in ARCHIVE and those the launcher\n"
    "                             needs, and adds \"searchjava\" to the directives\n"
    "  --add-modules M1,M2        more modules for the runtime (may be repeated)\n"
    "  --strip-native-commands    the runtime without bin/java and the other programs\n"
    "  --zip FILE.zip             writes PROGRAM and its runtime/ as one zip\n";

int usageError(const std::string& problem) {
    std::cerr << "zembundle: " << problem << "\n\n" << usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string launcher, jar, directivesFile, text, output;
    bool haveFile = false, haveText = false;
    const std::vector<std::string> utf8 = utf8Arguments(argc, argv);
    std::string icon, version, certificate, passwordFile, outputUtf8;
    std::string runtimeHome, addModules, zipFile, utf8ZipFile;
    bool stripNativeCommands = false;
    std::optional<std::string> productName, description, company, copyright;
    // Each option's value goes to its variable: a text of the version
    // resource as UTF-8, any other as the program was given it.
    const struct {
        const char* name;
        std::string* target;
        std::optional<std::string>* textTarget;
        bool* given;
    } options[] = {
        {"--product-name", nullptr, &productName, nullptr},
        {"--description", nullptr, &description, nullptr},
        {"--company", nullptr, &company, nullptr},
        {"--copyright", nullptr, &copyright, nullptr},
        {"--icon", &icon, nullptr, nullptr},
        {"--version", &version, nullptr, nullptr},
        {"--sign", &certificate, nullptr, nullptr},
        {"--sign-password-file", &passwordFile, nullptr, nullptr},
        {"--launcher", &launcher, nullptr, nullptr},
        {"--jar", &jar, nullptr, nullptr},
        {"--directives", &directivesFile, nullptr, &haveFile},
        {"--text", &text, nullptr, &haveText},
        {"--output", &output, nullptr, nullptr},
        {"-o", &output, nullptr, nullptr},
        {"--runtime", &runtimeHome, nullptr, nullptr},
        {"--add-modules", &addModules, nullptr, nullptr},
        {"--zip", &zipFile, nullptr, nullptr},
    };
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << usage;
            return 0;
        }
        if (option == "--strip-native-commands") {
            stripNativeCommands = true;
            continue;
        }
        std::string* target = nullptr;
        std::optional<std::string>* textTarget = nullptr;
        for (const auto& known : options) {
            if (option != known.name) continue;
            target = known.target;
            textTarget = known.textTarget;
            if (known.given) *known.given = true;
        }
        if (!target && !textTarget) {
            return usageError("unknown argument '" + option + "'");
        }
        if (i + 1 == argc) {
            return usageError(option + " needs a value");
        }
        ++i;
        if (target == &output) {
            outputUtf8 = utf8[static_cast<std::size_t>(i)];
        }
        if (target == &zipFile) {
            utf8ZipFile = utf8[static_cast<std::size_t>(i)];
        }
        if (textTarget) {
            *textTarget = utf8[static_cast<std::size_t>(i)];
        } else if (target == &addModules && !addModules.empty()) {
            addModules += std::string(",") + argv[i];
        } else {
            *target = argv[i];
        }
    }
    if (launcher.empty() || jar.empty() || output.empty()) {
        return usageError("--launcher, --jar and --output are required");
    }
    if (haveFile && haveText) {
        return usageError("give at most one of --directives and --text");
    }
    if (!passwordFile.empty() && certificate.empty()) {
        return usageError("--sign-password-file needs --sign");
    }
    if ((!addModules.empty() || stripNativeCommands) && runtimeHome.empty()) {
        return usageError("--add-modules and --strip-native-commands need --runtime");
    }

    std::string directives = text;
    if (haveFile) {
        std::ifstream in(directivesFile, std::ios::binary);
        if (!in) {
            std::cerr << "zembundle: cannot open the directive file '" << directivesFile << "'\n";
            return 1;
        }
        directives.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            std::cerr << "zembundle: cannot read the directive file '" << directivesFile << "'\n";
            return 1;
        }
    }
    try {
        programFace face;
        if (!icon.empty()) {
            face.icon = readIconFile(icon);
        }
        if (!version.empty()) {
            face.version = parseVersion(version);
        }
        face.productName = productName;
        face.description = description;
        face.company = company;
        face.copyright = copyright;
        bool branded = face.icon || face.rewritesVersion();
        if (face.rewritesVersion()) {
            face.fileName = std::filesystem::u8path(outputUtf8).filename().u8string();
        }
        std::unique_ptr<signingKey> key;
        if (!certificate.empty()) {
            key = std::make_unique<signingKey>(
                loadSigningKey(certificate, passwordFile.empty() ? nullptr : &passwordFile));
        }
        std::string bundled = bundleDirectives(jar, directives, haveFile || haveText);
        const std::filesystem::path outputPath = std::filesystem::u8path(outputUtf8);
        if (!runtimeHome.empty()) {
            // The runtime beside the program is the one the launcher's
            // search prefers.
            if (!hasDirective(bundled, "searchjava") && !hasDirective(bundled, "minjava") &&
                !hasDirective(bundled, "maxjava")) {
                if (!bundled.empty() && bundled.back() != '\n') bundled += "\n";
                bundled += "searchjava\n";
            }
            runtimeRequest request;
            request.jdkHome = runtimeHome;
            if (!addModules.empty()) request.addModules.push_back(addModules);
            request.stripNativeCommands = stripNativeCommands;
            makeRuntime(request, launcher, jar, bundled, std::filesystem::absolute(outputPath));
        }
        writeBundle(launcher, jar, bundled, output, branded ? &face : nullptr, key.get());
        if (!zipFile.empty()) {
            bool windowsLauncher =
                libraryKindOf(launcher.c_str()).fileFormat == libraryKind::format::pe;
            writeReleaseZip(std::filesystem::u8path(utf8ZipFile), outputPath.stem().u8string(),
                            std::filesystem::absolute(outputPath), !runtimeHome.empty(),
                            windowsLauncher);
        }
    } catch (const bundleError& failure) {
        std::cerr << "zembundle: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
