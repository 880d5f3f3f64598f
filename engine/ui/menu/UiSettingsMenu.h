#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/RectF.h"
#include "ui/widgets/UiViewGroup.h"

class UiToggleButton;

/// The expandable quick menu in the bottom-left corner of the panorama
/// screens. Closed, it is one round toggle ("sliders"); open, a column of
/// entry buttons stands above it on a rounded panel, and the selected entry's
/// sub-entries form a row to its right on a second panel. The menu only
/// reports: opening and closing to `toggleListeners`, the chosen entry or
/// sub-entry to `selectionListeners`. What an entry does is the owner's.
///
/// The selection survives closing and is announced again on reopening.
/// UI thread only.
class UiSettingsMenu : public UiViewGroup {
public:
    /// One entry or sub-entry; the views build them, `setItems` gives them buttons.
    struct MenuItem {
        MenuItem(std::string name, std::string icon, bool actsAsFirstSubItem);

        /// Appends a sub-entry; an empty pointer is ignored.
        void addSubItem(std::shared_ptr<MenuItem> item) {
            if (item)
                subItems.push_back(std::move(item));
        }

        /// Reported to the listeners and matched by `highlight`.
        std::string name;
        /// Sprite of the entry's button.
        std::string icon;
        /// The entry's own button stands for its first sub-entry, which then
        /// gets no button of its own.
        bool actsAsFirstSubItem;
        std::shared_ptr<UiToggleButton> button;
        std::vector<std::shared_ptr<MenuItem>> subItems;
    };

    /// `step`: distance between entries (the layout button size); `gap`: the
    /// extra distance between the toggle and the lowest entry (the padding).
    UiSettingsMenu(PointF position, Anchor anchor, SizeF size, std::string name, float step,
                   float gap);
    ~UiSettingsMenu() override;

    void fadeTo(bool force, float alpha, float seconds) override;
    void layout() override;
    bool hitTest(PointF point) const override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// Takes the entries (top to bottom, empty pointers dropped) and builds
    /// their buttons.
    void setItems(std::vector<std::shared_ptr<MenuItem>> entries);
    /// Turns the toggle, and every entry and sub-entry named `itemName`, pink.
    void highlight(const std::string& itemName);
    /// The plain colours on the toggle, every entry and sub-entry.
    void clearHighlight();
    /// The screen area the menu occupies: the panel's column when open, the
    /// menu's own frame when closed.
    RectF bounds() const;
    bool isOpen() const;

    /// Toggle listener: opens or closes the menu.
    void onToggled(bool open);
    /// Closes the menu when it is open: the toggle is unchecked and its
    /// listeners are told.
    void close();
    /// Click listener of every entry and sub-entry button; the entry is
    /// found by the event's position.
    void onEntryClicked(const TouchEvent& event);

    std::vector<std::shared_ptr<MenuItem>> items;
    ListenerList<bool> toggleListeners;
    ListenerList<std::shared_ptr<MenuItem>> selectionListeners;
    std::shared_ptr<UiToggleButton> toggleButton;
    std::shared_ptr<MenuItem> selectedSubItem;
    std::shared_ptr<MenuItem> selectedItem;
    float step;
    float gap;
    /// Frames still to be marked dirty after opening or closing.
    int redrawFrames = 0;

private:
    /// Brings the checked flags and the sub-entry visibility in line with the
    /// selection.
    void syncCheckedEntries();
    /// Tells the selection listeners the selected sub-entry, else the entry.
    void announceSelection();
};
