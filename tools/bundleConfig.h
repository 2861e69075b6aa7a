// The config file of zembundle: a JSON object whose keys are the
// command-line options, named in camel case without the dashes
// ("--product-name" is "productName"), each with a string value (a
// switch such as "--strip-native-commands": true or false).
#pragma once

#include <map>
#include <string>
#include <vector>

// How a key's value is taken: a path, which a relative value names from
// the config file's folder, a text, taken as it is, or a flag (an option
// without a value), true or false; a flag set false is left out of the
// settings.
enum class configValue { path, text, flag };

struct configKey {
    std::string name;
    configValue kind;
};

// The key of a long option: "--sign-password-file" gives
// "signPasswordFile". Empty for a short option ("-o"), which has none.
std::string configKeyOf(const std::string& option);

// Reads the config file at configPath (UTF-8) and answers its settings,
// key to value, every value UTF-8 (a path resolved as its kind says).
// Raises bundleError, naming the file and, where one is at fault, the key,
// for a file that cannot be read, text that is not JSON, JSON that is not
// an object, a key that is not in keys and a value that is not a string
// (for a flag: not true or false).
std::map<std::string, std::string> readBundleConfig(const std::string& configPath,
                                                    const std::vector<configKey>& keys);
