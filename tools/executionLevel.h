// The rights a Windows program asks for when it starts: the level of the
// requestedExecutionLevel element of its application manifest.
#pragma once

#include <string>

// Whether level is one of "asInvoker", "highestAvailable" and
// "requireAdministrator".
bool isExecutionLevel(const std::string& level);

// manifest (the manifest's UTF-8 text) with the level attribute of its
// requestedExecutionLevel element set to level (one that isExecutionLevel
// takes). Raises bundleError for a manifest without such an element.
std::string withExecutionLevel(const std::string& manifest, const std::string& level);
