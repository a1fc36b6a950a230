// Hands a selected entry to the external unpacker, after asking when -a is given.
#pragma once

#include <string>

#include "archive/walker.h"

namespace talmo {

void extractEntry(const LocalHeader& header, const std::string& entry, const std::string& archive);

}  // namespace talmo
