#include "cli/driver.h"

namespace talmo {

std::string archiveName;

int runTalmo(int, char**) { return 0; }

}  // namespace talmo
