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
#include "tools/executionLevel.h"
#include "tools/manifest.h"
#include "tools/peResources.h"
#include "tools/signing.h"
#include "tools/toolSystem.h"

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
    "  --execution-level LEVEL    the rights the program asks for: asInvoker (as the\n"
    "                             launcher does), highestAvailable or requireAdministrator\n"
    "  --sign FILE.p12            an Authenticode signature, made with osslsigncode\n"
    "  --sign-password-file FILE  the certificate's password: the file's first line\n"
    "The texts are UTF-8.\n"
    "\n"
    "  --app-id ID                adds the directive \"appusermodelid ID\": the identity\n"
    "                             under which Windows groups and pins the application\n";

int usageError(const std::string& problem) {
    std::cerr << "zembundle: " << problem << "\n\n" << usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string launcher, jar, directivesFile, text, output;
    bool haveFile = false, haveText = false;
    const std::vector<std::string> utf8 = utf8Arguments(argc, argv);
    std::string icon, version, certificate, passwordFile, outputUtf8, executionLevel, appId;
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
        {"--execution-level", &executionLevel, nullptr, nullptr},
        {"--app-id", &appId, nullptr, nullptr},
        {"--sign", &certificate, nullptr, nullptr},
        {"--sign-password-file", &passwordFile, nullptr, nullptr},
        {"--launcher", &launcher, nullptr, nullptr},
        {"--jar", &jar, nullptr, nullptr},
        {"--directives", &directivesFile, nullptr, &haveFile},
        {"--text", &text, nullptr, &haveText},
        {"--output", &output, nullptr, nullptr},
        {"-o", &output, nullptr, nullptr},
    };
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << usage;
            return 0;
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
        if (textTarget) {
            *textTarget = utf8[static_cast<std::size_t>(i)];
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
    if (!executionLevel.empty() && !isExecutionLevel(executionLevel)) {
        return usageError(
            "--execution-level takes asInvoker, highestAvailable or "
            "requireAdministrator, not '" +
            executionLevel + "'");
    }
    if (appId.find_first_of("\r\n") != std::string::npos) {
        return usageError("--app-id takes one line");
    }
    if (!passwordFile.empty() && certificate.empty()) {
        return usageError("--sign-password-file needs --sign");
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
        if (!executionLevel.empty()) {
            face.manifest = [executionLevel](const std::string& manifest) {
                return withExecutionLevel(manifest, executionLevel);
            };
        }
        bool branded = face.icon || face.rewritesVersion() || face.manifest;
        if (face.rewritesVersion()) {
            face.fileName = std::filesystem::u8path(outputUtf8).filename().u8string();
        }
        std::unique_ptr<signingKey> key;
        if (!certificate.empty()) {
            key = std::make_unique<signingKey>(
                loadSigningKey(certificate, passwordFile.empty() ? nullptr : &passwordFile));
        }
        std::string comment = bundleDirectives(jar, directives, haveFile || haveText);
        if (!appId.empty()) {
            if (!comment.empty() && comment.back() != '\n') comment += '\n';
            comment += "appusermodelid " + appId + "\n";
        }
        writeBundle(launcher, jar, comment, output, branded ? &face : nullptr, key.get());
    } catch (const bundleError& failure) {
        std::cerr << "zembundle: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
