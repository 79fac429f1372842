#include "measure/measurement_listing.h"
