// The version resource: its fixed numbers and the texts of its string
// tables.
#pragma once

#include <vector>

#include "tools/pe/resourceTree.h"

struct programFace;

namespace pe {

// Writes face's version numbers and texts into the version resource (item
// 1 of the version type), keeping its other blocks. Raises (notOurs) when
// there is no such resource with fixed file information and a string
// table, and bundleError for a text that is not UTF-8.
void rewriteVersion(std::vector<resourceType>& types, const programFace& face);

}  // namespace pe
