#pragma once

#include <string>
#include <vector>

class DeveloperBridge;
class MainController_Bridge;

/// The event words of the live screen's settings, sky, pointer and
/// pictures (see HeadlessEvents.h), through the bridge as the shell sends
/// them:
///
///     setting sun|moon|grid on|off   the shell's settings screen
///     date YYYY-MM-DDTHH:MM          the sky at that UTC time (the date slider)
///     showme <peak name>             the bridge's show-me call for that peak
///     calibration                    the bridge's compass calibration pop-up
///     eye                            prints "eye offset <m>": the eye's height above the ground
///     png <file>                     the screen as this frame draws it
///
/// Returns false for any other word.
bool runLiveEvent(MainController_Bridge& bridge, DeveloperBridge& developer,
                  const std::vector<std::string>& words);

/// The words from `index` on, joined by blanks.
std::string restOfWords(const std::vector<std::string>& words, std::size_t index);
