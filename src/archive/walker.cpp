#include "archive/walker.h"
