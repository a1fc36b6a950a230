#include "path/file_name.h"
