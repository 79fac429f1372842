#include "fit/cell_fit.h"

namespace solar {

CellFit FitCell(std::span<const IvPoint>, const FitOptions&) {
  throw FitError("the fit is not built yet");
}

}  // namespace solar
