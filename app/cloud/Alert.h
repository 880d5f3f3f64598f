#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A question to the user as the shell's alert component shows it: a title,
/// a message and buttons in the order given.
struct Alert {
    enum class ActionStyle { Default, Cancel, Destructive };

    struct Action {
        std::string title;
        ActionStyle style = ActionStyle::Default;
        /// Runs on the main queue when the user picks the button.
        std::function<void()> handler;
    };

    std::string title;
    std::string message;
    std::vector<Action> actions;
    /// When set, the alert shows one text field editing this text (its
    /// handlers read it).
    std::shared_ptr<std::string> textField;

    /// Runs the handler of the button with that title; false when there is
    /// none.
    bool choose(const std::string& actionTitle) const {
        for (const Action& action : actions) {
            if (action.title == actionTitle) {
                if (action.handler) {
                    action.handler();
                }
                return true;
            }
        }
        return false;
    }
};

/// The shell's alert component: shows an alert over the top view.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void present(std::shared_ptr<Alert> alert, bool animated) = 0;
};
