// zembundle: builds a single-file program from the ZembraW launcher and an
// application's jar, with the launcher's directives in the jar's comment.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/bundle.h"
#include "tools/bundleConfig.h"
#include "tools/executionLevel.h"
#include "tools/manifest.h"
#include "tools/peResources.h"
#include "tools/runtimeImage.h"
#include "tools/signing.h"
#include "tools/toolSystem.h"
#include "vmhost/javaSearch.h"

namespace {

const char usage[] =
    "usage: zembundle --launcher PROGRAM --jar ARCHIVE [--directives FILE | --text TEXT]\n"
    "                 --output PROGRAM [--config FILE.json] [OPTION VALUE]...\n"
    "\n"
    "Writes PROGRAM: the launcher followed by ARCHIVE, whose ZIP comment is replaced\n"
    "by the directives (read from FILE, or TEXT itself; without either, \"mainclass\"\n"
    "with the Main-Class of ARCHIVE's manifest), followed by an \"addopens\" or\n"
    "\"addexports\" line for each entry of the manifest's Add-Opens and Add-Exports,\n"
    "and a \"vmparam\" line for its Enable-Native-Access; at most 65535 bytes in all.\n"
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
    "                             under which Windows groups and pins the application\n"
    "\n"
    "A runtime and a release zip (each optional):\n"
    "  --runtime JDK_HOME         makes runtime/ beside PROGRAM with the JDK's jlink: the\n"
    "                             modules jdeps finds in ARCHIVE and those the launcher\n"
    "                             needs, and adds \"searchjava\" to the directives\n"
    "  --add-modules M1,M2        more modules for the runtime (may be repeated)\n"
    "  --strip-native-commands    the runtime without bin/java and the other programs\n"
    "  --zip FILE.zip             writes PROGRAM and its runtime/ as one zip\n"
    "\n"
    "--config FILE.json gives any of these options in a JSON object, each as a string\n"
    "(a switch as true or false) named after the option in camel case:\n"
    "{\"jar\": \"app.jar\", \"productName\": \"App\", \"stripNativeCommands\": true}.\n"
    "A relative path there names a file from FILE.json's folder. An option on the\n"
    "command line wins over the file's.\n";

int usageError(const std::string& problem) {
    std::cerr << "zembundle: " << problem << "\n\n" << usage;
    return 2;
}

// An option's value as the program was given it (argv: the ANSI code page
// on Windows, for file names and the directive text) and as UTF-8 (for the
// texts of the version resource and the output's name).
struct optionValue {
    std::string native;
    std::string utf8;
    bool given = false;
};

// The value of the setting key of a config file, UTF-8, in the form of argv.
bool takeSetting(const std::string& key, const std::string& utf8, optionValue& value) {
    if (!nativeFromUtf8(utf8, value.native)) {
        std::cerr << "zembundle: the value of '" << key
                  << "' has a character that this system cannot pass as an argument\n";
        return false;
    }
    value.utf8 = utf8;
    value.given = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    optionValue launcher, jar, directivesFile, text, output, icon, version, certificate,
        passwordFile, productName, description, company, copyright, executionLevel, appId,
        runtimeHome, addModules, stripNativeCommands, zipFile;
    const std::vector<std::string> utf8 = utf8Arguments(argc, argv);
    // The options. Each long option is also the config file's key of the
    // same name in camel case (configKeyOf); a new row adds both. The kind
    // says how a config file gives the value: a path from the file's folder
    // or a text as it is; a flag takes no value.
    const struct {
        const char* name;
        configValue kind;
        optionValue* value;
    } options[] = {
        {"--product-name", configValue::text, &productName},
        {"--description", configValue::text, &description},
        {"--company", configValue::text, &company},
        {"--copyright", configValue::text, &copyright},
        {"--icon", configValue::path, &icon},
        {"--version", configValue::text, &version},
        {"--execution-level", configValue::text, &executionLevel},
        {"--app-id", configValue::text, &appId},
        {"--sign", configValue::path, &certificate},
        {"--sign-password-file", configValue::path, &passwordFile},
        {"--launcher", configValue::path, &launcher},
        {"--jar", configValue::path, &jar},
        {"--directives", configValue::path, &directivesFile},
        {"--text", configValue::text, &text},
        {"--output", configValue::path, &output},
        {"-o", configValue::path, &output},
        {"--runtime", configValue::path, &runtimeHome},
        {"--add-modules", configValue::text, &addModules},
        {"--strip-native-commands", configValue::flag, &stripNativeCommands},
        {"--zip", configValue::path, &zipFile},
    };
    std::optional<std::string> configFile;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << usage;
            return 0;
        }
        optionValue* value = nullptr;
        bool flag = false;
        for (const auto& known : options) {
            if (option != known.name) continue;
            value = known.value;
            flag = known.kind == configValue::flag;
        }
        if (!value && option != "--config") {
            return usageError("unknown argument '" + option + "'");
        }
        if (flag) {
            value->given = true;
            continue;
        }
        if (i + 1 == argc) {
            return usageError(option + " needs a value");
        }
        ++i;
        if (!value) {
            configFile = utf8[static_cast<std::size_t>(i)];
            continue;
        }
        if (value == &addModules && addModules.given) {
            // --add-modules may be given more than once: the lists add up.
            addModules.native += std::string(",") + argv[i];
            addModules.utf8 += "," + utf8[static_cast<std::size_t>(i)];
            continue;
        }
        value->native = argv[i];
        value->utf8 = utf8[static_cast<std::size_t>(i)];
        value->given = true;
    }
    if (configFile) {
        // The config file gives what the command line leaves out.
        std::vector<configKey> keys;
        for (const auto& known : options) {
            std::string key = configKeyOf(known.name);
            if (!key.empty()) keys.push_back({key, known.kind});
        }
        std::map<std::string, std::string> settings;
        try {
            settings = readBundleConfig(*configFile, keys);
        } catch (const bundleError& failure) {
            std::cerr << "zembundle: " << failure.what() << "\n";
            return 1;
        }
        for (const auto& known : options) {
            auto setting = settings.find(configKeyOf(known.name));
            if (setting == settings.end() || known.value->given) continue;
            if (!takeSetting(setting->first, setting->second, *known.value)) return 1;
        }
    }
    if (launcher.native.empty() || jar.native.empty() || output.native.empty()) {
        return usageError("--launcher, --jar and --output are required");
    }
    if (directivesFile.given && text.given) {
        return usageError("give at most one of --directives and --text");
    }
    if (!passwordFile.native.empty() && certificate.native.empty()) {
        return usageError("--sign-password-file needs --sign");
    }
    if ((addModules.given || stripNativeCommands.given) && runtimeHome.native.empty()) {
        return usageError("--add-modules and --strip-native-commands need --runtime");
    }
    if (executionLevel.given && !isExecutionLevel(executionLevel.native)) {
        return usageError(
            "--execution-level takes asInvoker, highestAvailable or "
            "requireAdministrator, not '" +
            executionLevel.native + "'");
    }
    if (appId.native.find_first_of("\r\n") != std::string::npos) {
        return usageError("--app-id takes one line");
    }

    std::string directives = text.native;
    if (directivesFile.given) {
        std::ifstream in(directivesFile.native, std::ios::binary);
        if (!in) {
            std::cerr << "zembundle: cannot open the directive file '" << directivesFile.native
                      << "'\n";
            return 1;
        }
        directives.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            std::cerr << "zembundle: cannot read the directive file '" << directivesFile.native
                      << "'\n";
            return 1;
        }
    }
    // The texts of the version resource that were given, as UTF-8.
    auto resourceText = [](const optionValue& value) {
        return value.given ? std::optional<std::string>(value.utf8) : std::nullopt;
    };
    try {
        const std::filesystem::path outputPath = std::filesystem::u8path(output.utf8);
        programFace face;
        if (!icon.native.empty()) {
            face.icon = readIconFile(icon.native);
        }
        if (!version.native.empty()) {
            face.version = parseVersion(version.native);
        }
        face.productName = resourceText(productName);
        face.description = resourceText(description);
        face.company = resourceText(company);
        face.copyright = resourceText(copyright);
        if (executionLevel.given) {
            face.manifest = [level = executionLevel.native](const std::string& manifest) {
                return withExecutionLevel(manifest, level);
            };
        }
        bool branded = face.icon || face.rewritesVersion() || face.manifest;
        if (face.rewritesVersion()) {
            face.fileName = outputPath.filename().u8string();
        }
        std::unique_ptr<signingKey> key;
        if (!certificate.native.empty()) {
            key = std::make_unique<signingKey>(loadSigningKey(
                certificate.native, passwordFile.native.empty() ? nullptr : &passwordFile.native));
        }
        std::string comment =
            bundleDirectives(jar.native, directives, directivesFile.given || text.given);
        // A directive line added at the end, after a line end when the text
        // lacks one.
        auto addLine = [&comment](const std::string& line) {
            if (!comment.empty() && comment.back() != '\n') comment += '\n';
            comment += line + "\n";
        };
        if (!appId.native.empty()) addLine("appusermodelid " + appId.native);
        if (!runtimeHome.native.empty()) {
            // The runtime beside the program is the one the launcher's
            // search prefers.
            if (!hasDirective(comment, "searchjava") && !hasDirective(comment, "minjava") &&
                !hasDirective(comment, "maxjava")) {
                addLine("searchjava");
            }
            runtimeRequest request;
            request.jdkHome = runtimeHome.native;
            if (!addModules.native.empty()) request.addModules.push_back(addModules.native);
            request.stripNativeCommands = stripNativeCommands.given;
            makeRuntime(request, launcher.native, jar.native, comment,
                        std::filesystem::absolute(outputPath));
        }
        writeBundle(launcher.native, jar.native, comment, output.native, branded ? &face : nullptr,
                    key.get());
        if (!zipFile.native.empty()) {
            bool windowsLauncher =
                libraryKindOf(launcher.native.c_str()).fileFormat == libraryKind::format::pe;
            writeReleaseZip(std::filesystem::u8path(zipFile.utf8), outputPath.stem().u8string(),
                            std::filesystem::absolute(outputPath), !runtimeHome.native.empty(),
                            windowsLauncher);
        }
    } catch (const bundleError& failure) {
        std::cerr << "zembundle: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
