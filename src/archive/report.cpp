#include "archive/report.h"
