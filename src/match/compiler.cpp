#include "match/compiler.h"
