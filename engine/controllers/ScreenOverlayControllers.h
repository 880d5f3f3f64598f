#pragma once

#include <memory>
#include <optional>

#include "controllers/AppComponents.h"
#include "ui/dialogs/PopupController.h"

class BaseController;
class BaseView;
class HintController;
class Main;

/// The widget tree of a screen controller; null without a controller or for
/// one that has no tree.
BaseView* screenViewOf(BaseController* controller);
/// The pop-up widgets and the dialog stack of a screen controller's tree;
/// nothing without a tree.
std::optional<PopupWidgets> popupWidgetsOf(BaseController* controller);

/// The root's hint controller, bound to the screens: the check asks the live
/// screen, the camera (capturing, demo mode) and the queue; hint dialogs go to
/// the tree of whichever screen is active when they are shown.
std::shared_ptr<HintController> makeHintController(
    Main& main, std::shared_ptr<const AppComponents> components);
/// The root's pop-up controller over the trees of the active, live and photo
/// screens, handing the progress to the first-start flow while it runs.
std::shared_ptr<PopupController> makePopupController(
    Main& main, std::shared_ptr<const AppComponents> components);
