#include "cli/help.h"
