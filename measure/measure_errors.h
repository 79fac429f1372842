#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace solar {

/// before + text + after, built by appending: GCC 12 warns falsely (-Wrestrict) on the
/// inlined "literal" + std::string.
inline std::string Quoted(std::string_view text, std::string_view before, std::string_view after) {
  std::string message;
  message.reserve(before.size() + text.size() + after.size());
  message.append(before).append(text).append(after);
  return message;
}

/// The text with every NUL byte written as the two characters "\0", for a message: a
/// message is read only up to its first NUL (what()), and a terminal would show nothing.
inline std::string WithNulShown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

/// A text that is not a number; the message quotes it exactly as passed.
class EConvertError : public Error {
 public:
  explicit EConvertError(std::string_view text)
      : Error(Quoted(text, "'", "' は浮動小数点数ではありません")) {}
};

/// The listing file cannot be created; the message quotes the name as passed.
class EFCreateError : public Error {
 public:
  explicit EFCreateError(std::string_view name)
      : Error(Quoted(name, "ファイル ", " を作成できません")) {}
};

/// The listing file could not be written whole.
class EWriteError : public Error {
 public:
  EWriteError() : Error("ストリームへの書き込みエラー") {}
};

}  // namespace solar
