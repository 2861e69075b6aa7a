// The program's icon: the images of an .ico file put in place of those of
// the icon group MAINICON.
#pragma once

#include <string>
#include <vector>

#include "tools/pe/resourceTree.h"

namespace pe {

// Replaces the images of the group MAINICON by those of ico (an .ico file
// that readIconFile accepted). Raises (notOurs) when the tree has no such
// group.
void replaceIcon(std::vector<resourceType>& types, const std::string& ico);

}  // namespace pe
