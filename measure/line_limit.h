#pragma once

#include <cstddef>

namespace solar {

/// The longest line any reader of this program takes [bytes, without its line break]: the
/// measured-curve readers, in every separator and in comments, and the records of a
/// study's table. A reader refuses a longer line at this limit and reads nothing after it,
/// so that a file without line breaks (/dev/zero, a stream that never ends) costs no more
/// memory or time than this. A real instrument's line is a few hundred bytes; a megabyte
/// leaves room for any header of names.
inline constexpr std::size_t kLongestLine = std::size_t{1} << 20;

}  // namespace solar
