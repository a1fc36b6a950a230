/*
 * Passes the command line on; runTalmo's result is the exit status.
 */
#include "cli/driver.h"

int main(int argc, char** argv) { return talmo::runTalmo(argc, argv); }
