#include "archive/extraction.h"
