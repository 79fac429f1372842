#pragma once

namespace solar {

/// Delivers every event that is already queued (paints, posted and window-system events)
/// except user input (mouse buttons, keys, the wheel, context-menu requests), which is
/// dropped. Called when a run that blocked the event loop ends, so that what the user
/// clicked or typed meanwhile does not start further runs or edit the fields afterwards.
void DeliverPendingEventsDroppingInput();

}  // namespace solar
