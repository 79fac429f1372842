#include "curve/curve_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/error.h"
#include "measure/number_text.h"

namespace solar {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

/// Whether the text names an infinity or a NaN as some programs write them ("inf", "-Inf",
/// "NaN", "nan(0x1)", "1.#INF"), which deserves its own word rather than "not a number".
bool NamesNonFinite(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos;
}

/// The decimal exponent of the leading digit of a well-formed number text that from_chars
/// found out of range: below 0 it underflowed, otherwise it overflowed.
long long LeadingExponent(std::string_view digits) {
  long long position = 0;  // of the first non-zero digit, relative to the decimal point
  bool seen = false;
  bool afterPoint = false;
  std::size_t i = 0;
  for (; i < digits.size() && (IsDigit(digits[i]) || digits[i] == '.'); ++i) {
    if (digits[i] == '.') {
      afterPoint = true;
    } else if (!seen && digits[i] != '0') {
      seen = true;
      if (afterPoint) --position;
    } else if (!seen && afterPoint) {
      --position;
    } else if (seen && !afterPoint) {
      ++position;
    }
  }
  long long exponent = 0;
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    ++i;
    const bool negative = i < digits.size() && digits[i] == '-';
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) ++i;
    for (; i < digits.size() && IsDigit(digits[i]) && exponent < 1'000'000; ++i) {
      exponent = exponent * 10 + (digits[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent;
}

}  // namespace

std::optional<double> ReadCurveNumber(std::string_view text, std::string& problem) {
  const std::string_view trimmed = TrimBlanks(text);
  std::string_view number = trimmed;
  const bool negative = number.starts_with('-');
  if (number.starts_with('+') || negative) number.remove_prefix(1);
  // from_chars takes neither a sign of its own here nor the hexadecimal forms; a second
  // sign or an "inf" would get through it, so the text must start with a digit or a point.
  double value = 0;
  const bool plain = !number.empty() && (IsDigit(number.front()) || number.front() == '.');
  if (plain) {
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    if (end == number.data() + number.size()) {
      if (error == std::errc()) return negative ? -value : value;
      if (error == std::errc::result_out_of_range) {
        if (LeadingExponent(number) < 0) return negative ? -0.0 : 0.0;
        problem = "'" + std::string(trimmed) + "' is not a finite number";
        return std::nullopt;
      }
    }
  }
  if (trimmed.empty()) {
    problem = "no number";
  } else if (NamesNonFinite(trimmed)) {
    problem = "'" + std::string(trimmed) + "' is not a finite number";
  } else {
    problem = "'" + std::string(trimmed) + "' is not a number";
  }
  return std::nullopt;
}

std::optional<double> ReadCurveNumber(std::string_view text, char decimal, std::string& problem) {
  if (decimal != ',') return ReadCurveNumber(text, problem);
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.find('.') != std::string_view::npos) {
    problem = "'" + std::string(trimmed) + "' is not a number with ',' as the decimal separator";
    return std::nullopt;
  }
  std::string dotted(trimmed);
  for (char& c : dotted) c = c == ',' ? '.' : c;
  const std::optional<double> value = ReadCurveNumber(dotted, problem);
  // The problem names the text as the file holds it.
  if (!value && !trimmed.empty()) {
    const std::size_t at = problem.find(dotted);
    if (at != std::string::npos) problem.replace(at, dotted.size(), trimmed);
  }
  return value;
}

std::optional<double> ReadListingNumber(std::string_view text, char separator,
                                        std::string& problem) {
  // ParseReal's own messages are the window's, in Japanese; the reader speaks as the rest
  // of its messages do.
  const std::string_view trimmed = TrimBlanks(text);
  try {
    return ParseReal(text, separator);
  } catch (const EOverflow&) {
    problem = "'" + std::string(trimmed) + "' is not a finite number";
  } catch (const Error&) {
    problem = trimmed.empty()           ? std::string("no number")
              : NamesNonFinite(trimmed) ? "'" + std::string(trimmed) + "' is not a finite number"
                                        : "'" + std::string(trimmed) + "' is not a number";
  }
  return std::nullopt;
}

}  // namespace solar
