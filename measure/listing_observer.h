#pragma once

#include <string_view>

namespace solar {

/// Told of every piece of text the listing appends, so that a view (the window's memo) can
/// show it without reading the whole text back.
class ListingObserver {
 public:
  virtual ~ListingObserver() = default;
  /// The bytes appended at the end of the text, code page 932, CR LF line ends.
  virtual void OnTextAppended(std::string_view bytes) = 0;
};

}  // namespace solar
