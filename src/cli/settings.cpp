/*
 * Start-up state of the settings and scanner; scanning starts past argv[0].
 */
#include "cli/settings.h"

namespace talmo {

Settings settings;
int optionIndex = 1;
const char* clusterPosition = nullptr;
const char* optionArgument = nullptr;

}  // namespace talmo
