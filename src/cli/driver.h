// The run driver: settings, pattern source, then each archive word in turn.
#pragma once

namespace talmo {

// Carries out one run and gives its exit status.
int runTalmo(int argc, char** argv);
// Ends the text at its first control character (a code of 0 to 31).
void trimLine(char* line);

}  // namespace talmo
