#include "tools/bundleConfig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/bundle.h"

namespace fs = std::filesystem;

std::string configKeyOf(const std::string& option) {
    if (option.rfind("--", 0) != 0) {
        return "";
    }
    std::string key;
    bool upper = false;
    for (char c : option.substr(2)) {
        if (c == '-') {
            upper = true;
            continue;
        }
        key += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return key;
}

std::map<std::string, std::string> readBundleConfig(const std::string& configPath,
                                                    const std::vector<configKey>& keys) {
    const fs::path file = fs::u8path(configPath);
    const std::string named = "the config file '" + configPath + "'";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw bundleError("cannot open " + named);
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw bundleError("cannot read " + named);
    }
    nlohmann::json config;
    try {
        config = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& failure) {
        throw bundleError(named + " is not JSON: " + failure.what());
    }
    if (!config.is_object()) {
        throw bundleError(named + " holds no JSON object");
    }
    std::map<std::string, std::string> settings;
    for (const auto& [name, value] : config.items()) {
        auto key = std::find_if(keys.begin(), keys.end(), [&name = name](const configKey& known) {
            return known.name == name;
        });
        if (key == keys.end()) {
            throw bundleError(named + " has an unknown key '" + name + "'");
        }
        if (key->kind == configValue::flag) {
            // A switch of the command line is true or false.
            if (!value.is_boolean()) {
                throw bundleError(named + ": the value of '" + name + "' is not true or false");
            }
            if (value.get<bool>()) settings[name] = "true";
            continue;
        }
        if (!value.is_string()) {
            throw bundleError(named + ": the value of '" + name + "' is not a string");
        }
        std::string setting = value.get<std::string>();
        if (key->kind == configValue::path && !setting.empty()) {
            // A path is named from the config file's folder, so that the
            // file works wherever zembundle runs.
            setting = (file.parent_path() / fs::u8path(setting)).u8string();
        }
        settings[name] = setting;
    }
    return settings;
}
