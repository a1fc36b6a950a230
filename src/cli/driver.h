// The run driver: settings, pattern source, then the archives that the words name.
#pragma once

namespace talmo {

// Carries out one run and gives its exit status.
int runTalmo(int argc, char** argv);

}  // namespace talmo
