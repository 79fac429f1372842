#include "measure/number_text.h"
