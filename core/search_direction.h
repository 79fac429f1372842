#pragma once

namespace solar {

/// Which way a search moves its trial current: down (by −1e-8 A per step) or up.
enum class SearchDirection { Down, Up };

}  // namespace solar
