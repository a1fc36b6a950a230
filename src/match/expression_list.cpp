#include "match/expression_list.h"
