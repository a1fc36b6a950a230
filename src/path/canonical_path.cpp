#include "path/canonical_path.h"
