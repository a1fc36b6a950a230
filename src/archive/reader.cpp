#include "archive/reader.h"
