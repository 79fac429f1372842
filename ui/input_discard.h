#pragma once

namespace solar {

/// Delivers every event that is already queued (paints, posted and window-system events)
/// except user input (mouse buttons, keys, the wheel, context-menu requests), which is
/// dropped. Called when a run that blocked the event loop ends, so that what the user
/// clicked or typed meanwhile does not start further runs or edit the fields afterwards.
/// The keys dropped still count for HoldBackHeldKeys: a release among them is a release.
void DeliverPendingEventsDroppingInput();

/// Watches every key press and release that reaches the program's windows, for
/// HoldBackHeldKeys. Once per application; further calls do nothing.
void InstallHeldKeyGuard();

/// Called when a key may just have started something (a run, a dialog, the closing of a
/// box): the keys held down now, and the key of the latest key event, start nothing more
/// until they have been released and pressed anew. A window system repeats a held key as
/// presses alone, or as a release and a press with one and the same time stamp; X flags
/// such a pair as a repeat only when its press has already reached the program, which it
/// has not after a run blocked the event loop. So the pair counts as no release whatever
/// its flag says: only a press whose time stamp differs from the release before it is a new
/// press. Does nothing before InstallHeldKeyGuard.
void HoldBackHeldKeys();

}  // namespace solar
