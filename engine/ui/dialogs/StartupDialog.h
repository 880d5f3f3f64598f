#pragma once

#include <memory>

#include "ui/widgets/UiAlertDialog.h"

/// The first-start introduction: the localized intro title and text below
/// the small logo, with "cancel" and "next" in the button row. Neither
/// button closes the dialog by itself; the first-start flow binds them.
class StartupDialog : public UiAlertDialog {
public:
    explicit StartupDialog(Anchor anchor = Centre);

    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// The logo's centre (vertical, horizontal): 64 points plus half its
    /// width right of the left edge, 27 points below the top edge.
    PointF logoCentre(float logoWidth) const;

    std::shared_ptr<UiButton> cancelButton;
    std::shared_ptr<UiButton> nextButton;
};
