#include "measure/measurement_run.h"
