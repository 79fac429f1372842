#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace solar {

/// A text that is not a number; the message quotes it exactly as passed.
class EConvertError : public Error {
 public:
  explicit EConvertError(std::string_view text)
      : Error("'" + std::string(text) + "' は浮動小数点数ではありません") {}
};

/// The listing file cannot be created; the message quotes the name as passed.
class EFCreateError : public Error {
 public:
  explicit EFCreateError(std::string_view name)
      : Error("ファイル " + std::string(name) + " を作成できません") {}
};

/// The listing file could not be written whole.
class EWriteError : public Error {
 public:
  EWriteError() : Error("ストリームへの書き込みエラー") {}
};

}  // namespace solar
