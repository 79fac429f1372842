#pragma once

#include "measure/result_texts.h"

namespace solar {

/// The window's receiver of a run's result texts.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void ShowResults(const ResultTexts& texts) = 0;
};

}  // namespace solar
