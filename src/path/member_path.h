// Where an unpacker puts a member below its destination, as far as the directories that it
// passes through.
#pragma once

#include <string_view>
#include <vector>

namespace talmo {

// The directories that an unpacker passes through to write the member of that name, one part
// of the name each, from the outermost in; views into name. The parts of a name lie between
// "/" and between "\" (which names from DOS and Windows hosts use, taken for a separator in
// every name so that none is looked at too little); empty, "." and ".." parts are skipped, as
// unpackers skip them, and the last part, the member itself, is passed through by nothing.
std::vector<std::string_view> directoriesPassedThrough(std::string_view name);

}  // namespace talmo
