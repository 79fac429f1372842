#pragma once

namespace solar {

/// Delivers every event that is already queued (paints, posted and window-system events)
/// except user input (mouse buttons, keys, the wheel, context-menu requests), which is
/// dropped. Called when a run that blocked the event loop ends, so that what the user
/// clicked or typed meanwhile does not start further runs or edit the fields afterwards.
/// The keys dropped still count for HoldBackHeldKeys: a release among them is a release.
void DeliverPendingEventsDroppingInput();

/// Watches every key press and release that reaches the program's windows, for
/// HoldBackHeldKeys, and holds back the held keys itself whenever a dialog or a menu hides.
/// Once per application; further calls do nothing.
void InstallHeldKeyGuard();

/// Called when a key may just have started something (a run, a dialog, the closing of a
/// box): the keys held down now, and the key of the latest key event, start nothing more
/// until they have been released and pressed anew. A window system repeats a held key as
/// presses alone, or as pairs of a release and a press; X flags a pair as a repeat only
/// when its press has already reached the program and bears the release's time stamp, and
/// after a run blocked the event loop, or when the server's clock ticked between the two,
/// it does not. So a pair counts as no release whatever its flag says: a press within
/// kRepeatPairGap of the release before it is a repeat, and so is a press alone that is
/// flagged as one. Does nothing before InstallHeldKeyGuard.
void HoldBackHeldKeys();

/// The longest time [ms] between the release and the press of a repeat's pair: X stamps the
/// two one after the other, a millisecond apart at most on a loaded server, while no hand
/// releases and presses a key again within a few tens of milliseconds.
inline constexpr unsigned long kRepeatPairGap = 10;

}  // namespace solar
