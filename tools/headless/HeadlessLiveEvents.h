#pragma once

#include <string>
#include <vector>

class MainApp;

/// The event words of the live screen's settings, sky, pointer and
/// pictures (see HeadlessEvents.h):
///
///     setting sun|moon|grid on|off   the shell's settings screen
///     date YYYY-MM-DDTHH:MM          the sky at that UTC time (the date slider)
///     showme <peak name>             the bridge's show-me call for that peak
///     png <file>                     the screen as this frame draws it
///
/// Returns false for any other word.
bool runLiveEvent(MainApp& app, const std::vector<std::string>& words);

/// Answers "camera stop" as the shell does once its camera has stopped (no
/// camera here, so at once). Returns whether the command was that one.
bool handleCameraStopCommand(MainApp& app, const std::string& command);

/// Whether the live screen has arrived: no flight under way, every grid,
/// the shadows and the labels of its place in, and the sky computed. The
/// `wait` word holds the events after it until this holds.
bool liveScreenReady(MainApp& app);
