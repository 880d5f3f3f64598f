#pragma once

#include "ui/widgets/UiButton.h"

/// Small operations the quick menu and the mark filter share on their
/// buttons.
namespace menutoggles {

/// Sets a toggle's checked flag with its state and a redraw; on a change its
/// checked listeners are told the new value. True when the flag changed.
inline bool setChecked(UiButton& button, bool on) {
    if (button.checked == on)
        return false;
    button.checked = on;
    button.setState(on ? 1 : 0);
    button.markDirty();
    button.toggleListeners.fire(on);
    return true;
}

/// Sets the alpha at once, stopping a running fade that would undo it.
inline void setAlphaNow(UiView& view, float alpha) {
    view.fade.stop();
    view.fadeTo(true, alpha, 0.0f);
}

}  // namespace menutoggles
