/*
 * Holds the state behind alerts, toasts, stacked screens and the side panel, without drawing any
 * of it. Handlers are run only after the alert, screen or panel they belong to has been closed, so
 * they can open the next one. Toasts and screen pops work in two steps: a request is recorded
 * first and takes effect when the caller reports a drawn frame or calls commit.
 */
#include "shell/ScreenFramework.h"

#include <algorithm>

void AlertCenter::present(ShellAlert alert) { alerts_.push_back(std::move(alert)); }

// The pointer reaches into alerts_. Adding alerts at the back keeps it valid, but removing one may
// not.
ShellAlert* AlertCenter::find(const std::function<bool(const ShellAlert&)>& which) {
    for (auto& alert : alerts_)
        if (which(alert))
            return &alert;
    return nullptr;
}

bool AlertCenter::dismiss(const std::function<bool(const ShellAlert&)>& which) {
    const auto found = std::find_if(alerts_.begin(), alerts_.end(), which);
    if (found == alerts_.end())
        return false;
    alerts_.erase(found);
    return true;
}

bool AlertCenter::choose(std::size_t index) {
    if (alerts_.empty())
        return false;
    // The alert is moved out before its handler runs, so the handler stays alive while it changes
    // the queue. An index past the last button closes the alert without running anything and still
    // answers true.
    ShellAlert alert = std::move(alerts_.front());
    alerts_.pop_front();
    if (index < alert.actions.size() && alert.actions[index].handler)
        alert.actions[index].handler(alert.textField.value_or(""));
    return true;
}

bool AlertCenter::cancel() {
    if (alerts_.empty())
        return false;
    // This reference dies with the front alert, which choose removes, so every call of choose
    // below returns at once.
    const auto& actions = alerts_.front().actions;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].style == ShellAlert::Style::Cancel)
            return choose(i);
    // Without a cancel button Escape closes a plain message (one button),
    // or an alert through its last answer that only closes it ("Ok" after
    // "Copy"); a question whose every answer acts must be answered.
    if (actions.size() <= 1)
        return choose(actions.size());
    for (std::size_t i = actions.size(); i-- > 0;)
        if (!actions[i].handler)
            return choose(i);
    return false;
}

bool AlertCenter::confirm() {
    if (alerts_.empty())
        return false;
    const auto& actions = alerts_.front().actions;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].style == ShellAlert::Style::Preferred)
            return choose(i);
    // A single button needs no preferred style. With several and none preferred, Enter does
    // nothing and the alert stays.
    if (actions.size() == 1)
        return choose(0);
    return false;
}

void Toasts::show(std::string text, Clock::time_point, std::chrono::milliseconds duration) {
    // No end time is set yet; drawn sets it.
    toasts_.push_back({std::move(text), duration, std::nullopt});
}

std::vector<std::string> Toasts::drawn(Clock::time_point now) {
    std::vector<std::string> started;
    for (Toast& toast : toasts_)
        if (!toast.until) {
            toast.until = now + toast.duration;
            started.push_back(toast.text);
        }
    return started;
}

bool Toasts::update(Clock::time_point now) {
    // Toasts not yet drawn have no end time and are kept. One of 2500 ms first drawn at 10.0 s is
    // dropped from 12.5 s on, that instant included.
    toasts_.erase(std::remove_if(toasts_.begin(), toasts_.end(),
                                 [now](const Toast& toast) { return toast.until && *toast.until <= now; }),
                  toasts_.end());
    return !toasts_.empty();
}

std::vector<std::string> Toasts::visible() const {
    std::vector<std::string> texts;
    for (const Toast& toast : toasts_)
        texts.push_back(toast.text);
    return texts;
}

std::optional<Toasts::Clock::time_point> Toasts::nextExpiry() const {
    std::optional<Clock::time_point> next;
    for (const Toast& toast : toasts_)
        if (toast.until && (!next || *toast.until < *next))
            next = toast.until;
    return next;
}

void ScreenStack::push(std::shared_ptr<Screen> screen) {
    if (screen)
        screens_.push_back(std::move(screen));
}

void ScreenStack::pop(std::function<void()> afterPop) {
    pendingPops_.push_back({std::move(afterPop), false});
}

void ScreenStack::popToPanorama(std::function<void()> afterPop) {
    pendingPops_.push_back({std::move(afterPop), true});
}

void ScreenStack::popAll() { popAllPending_ = true; }

void ScreenStack::commit() {
    // Clearing comes first, but pops already queued still run their actions below, on the empty
    // stack.
    if (popAllPending_) {
        screens_.clear();
        popAllPending_ = false;
    }
    // Actions may push or pop again; those wait for the next commit.
    std::vector<PendingPop> pops;
    pops.swap(pendingPops_);
    for (auto& pop : pops) {
        // Each action runs before the next pop is applied, so a later pop meets the stack as the
        // earlier action left it.
        if (!screens_.empty())
            screens_.pop_back();
        if (screens_.empty() && pop.toPanorama && onPanorama)
            onPanorama();
        if (pop.action)
            pop.action();
    }
}

std::size_t ScreenStack::sizeAfterPops() const {
    if (popAllPending_)
        return 0;
    // The sizes are unsigned, so the comparison prevents a wrap: one screen with two pending pops
    // gives 0.
    return screens_.size() > pendingPops_.size() ? screens_.size() - pendingPops_.size() : 0;
}

std::shared_ptr<Screen> ScreenStack::top() const {
    return screens_.empty() ? nullptr : screens_.back();
}

bool SidePanel::activate(std::size_t index) {
    if (index >= entries.size())
        return false;
    // Closing first lets the action open the panel again.
    open_ = false;
    if (entries[index].action)
        entries[index].action();
    return true;
}
