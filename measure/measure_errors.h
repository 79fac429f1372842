#pragma once

#include <string>
#include <string_view>
#include <system_error>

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

/// The system's reason for a failed file operation, kept beside an error's fixed message so
/// that the window's text stays as it is and the batch command can add ": REASON".
class FileErrorReason {
 public:
  /// errno of the failure; 0 when none is known.
  int SystemError() const { return error_; }
  /// The system's text for SystemError() ("Permission denied"); empty when none is known.
  std::string Reason() const {
    return error_ == 0 ? std::string() : std::generic_category().message(error_);
  }

 protected:
  explicit FileErrorReason(int error) : error_(error) {}

 private:
  int error_;
};

/// The listing file cannot be created; the message quotes the name as passed. `error` is the
/// errno of the failure, where one is known; it is no part of the message.
class EFCreateError : public Error, public FileErrorReason {
 public:
  explicit EFCreateError(std::string_view name, int error = 0)
      : Error(Quoted(name, "ファイル ", " を作成できません")), FileErrorReason(error) {}
};

/// The listing file could not be written whole. `error` as for EFCreateError.
class EWriteError : public Error, public FileErrorReason {
 public:
  explicit EWriteError(int error = 0)
      : Error("ストリームへの書き込みエラー"), FileErrorReason(error) {}
};

}  // namespace solar
