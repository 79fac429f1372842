#pragma once
// Every failure of the system is an exception of a named kind that carries its fixed
// message. The window catches exactly the base, Error, in its two guards.

#include <stdexcept>
#include <string>

namespace solar {

/// Base of every error kind of the system; what() is the message shown to the user (UTF-8).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

/// An invalid floating-point operation (0 / 0, ∞ × 0).
class EInvalidOp : public Error {
 public:
  EInvalidOp() : Error("不正な浮動小数点数演算命令") {}
};

/// A division of a non-zero value by zero.
class EZeroDivide : public Error {
 public:
  EZeroDivide() : Error("0 による浮動小数点数除算") {}
};

/// A finite value too large for the double that stores it.
class EOverflow : public Error {
 public:
  EOverflow() : Error("浮動小数点数のオーバーフロー") {}
};

}  // namespace solar
