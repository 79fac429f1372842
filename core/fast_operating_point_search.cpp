#include "core/fast_operating_point_search.h"

namespace solar {

SearchResult FastOperatingPointSearch(const CellModel& model, double V, double trial,
                                      SearchDirection direction) {
  return OperatingPointSearch(model, V, trial, direction);
}

}  // namespace solar
