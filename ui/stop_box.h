#pragma once

#include <functional>

class QString;

namespace solar {

/// Shows a modal box with the stop icon, the text, the caption and one "OK" button, and
/// returns once the user has dismissed it. Every box the program shows goes through here.
void ShowStopBox(const QString& caption, const QString& text);
/// The same with `details` behind the box's "Show Details..." button (none where empty):
/// the English original of a message the box shows in Japanese.
void ShowStopBox(const QString& caption, const QString& text, const QString& details);

using StopBoxHandler =
    std::function<void(const QString& caption, const QString& text, const QString& details)>;

/// Replaces how ShowStopBox shows its box, so that tests can capture boxes instead of
/// blocking on them; an empty handler restores the real box. Returns the previous handler.
StopBoxHandler SetStopBoxHandler(StopBoxHandler handler);

}  // namespace solar
