/*
 * Runs a column of entries that opens above a toggle button, each entry with an optional row of
 * sub-entries beside it. `setItems` makes the buttons; a click on one goes to `onEntryClicked`,
 * which finds the selection, lets `syncCheckedEntries` bring checks and visibility in line and
 * then tells the selection listeners. Opening and closing run through the toggle's checked flag,
 * which `isOpen` reads and `onToggled` reacts to. The selection survives closing, so reopening
 * announces it again. Entries have to come in through `setItems`, since other methods use their
 * buttons without a check.
 */
#include "ui/menu/UiSettingsMenu.h"

#include "ui/data/ThemePalette.h"
#include "ui/menu/MenuToggles.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiButton.h"

namespace {

constexpr float kSubEntryFadeSeconds = 0.25f;
constexpr float kPanelOpacity = 0.95f;
// Counted down in `update`, which asks for a redraw on each of these frames.
constexpr int kRedrawFramesAfterToggle = 2;

}  // namespace

UiSettingsMenu::MenuItem::MenuItem(std::string name, std::string icon, bool actsAsFirstSubItem)
    : name(std::move(name)), icon(std::move(icon)), actsAsFirstSubItem(actsAsFirstSubItem) {}

UiSettingsMenu::UiSettingsMenu(PointF position, Anchor anchor, SizeF size, std::string name,
                               float step, float gap)
    : UiViewGroup(position, anchor, size, std::move(name)), step(step), gap(gap) {
    toggleButton = std::make_shared<UiToggleButton>(position, anchor,
                                                    SizeF{size.width, size.width}, "sliders", false);
    const auto alive = lifetime();
    toggleButton->toggleListeners += [this, alive](bool open) {
        if (!alive.expired())
            onToggled(open);
    };
    addChild(toggleButton);
}

UiSettingsMenu::~UiSettingsMenu() = default;

void UiSettingsMenu::setItems(std::vector<std::shared_ptr<MenuItem>> entries) {
    items = std::move(entries);
    std::erase(items, nullptr);
    for (const auto& entry : items)
        std::erase(entry->subItems, nullptr);
    children.assign(1, toggleButton);
    const auto alive = lifetime();
    const auto makeButton = [&](const MenuItem& item, SizeF size) {
        auto button = std::make_shared<UiToggleButton>(position, BottomLeft, size, item.icon, true);
        // Only a click listener is attached, so the `setChecked` calls made while syncing do not
        // come back as clicks.
        button->clickListeners += [this, alive](const TouchEvent& event) {
            if (!alive.expired())
                onEntryClicked(event);
        };
        return button;
    };
    for (const auto& entry : items) {
        // An entry that brings a button from an earlier call keeps it, with its listener and
        // alpha.
        if (!entry->button) {
            entry->button = makeButton(*entry, {step, step});
            // Entries show only while the menu is open.
            menutoggles::setAlphaNow(*entry->button, isOpen() ? 1.0f : 0.0f);
        }
        for (std::size_t i = 0; i < entry->subItems.size(); ++i) {
            auto& sub = entry->subItems[i];
            // The entry's own button stands for this sub-entry, so it gets none here; loops over
            // `subItems` therefore have to expect a null button.
            if (i == 0 && entry->actsAsFirstSubItem)
                continue;
            if (!sub->button) {
                sub->button = makeButton(*sub, {step, step + 2 * gap});
                menutoggles::setAlphaNow(*sub->button, 0.0f);
            }
            addChild(sub->button);
        }
        addChild(entry->button);
    }
}

bool UiSettingsMenu::isOpen() const { return toggleButton->checked; }

// Goes through the checked listeners, so `onToggled` does the hiding; on a closed menu nothing
// happens.
void UiSettingsMenu::close() { menutoggles::setChecked(*toggleButton, false); }

void UiSettingsMenu::onToggled(bool open) {
    const auto keep = weak_from_this().lock();
    // Listeners run first and may release the menu; `keep` holds it until the rest is done.
    toggleListeners.fire(open);
    for (const auto& entry : items)
        menutoggles::setAlphaNow(*entry->button, open ? 1.0f : 0.0f);
    syncCheckedEntries();
    if (open)
        announceSelection();
    redrawFrames = kRedrawFramesAfterToggle;
}

void UiSettingsMenu::onEntryClicked(const TouchEvent& event) {
    const auto keep = weak_from_this().lock();
    // The selection is worked out anew from the touch point, as the click listener passes on only
    // the event, not the button.
    selectedItem.reset();
    selectedSubItem.reset();
    for (const auto& entry : items) {
        if (entry->button->hitTest(event.point)) {
            for (const auto& sub : entry->subItems)
                if (sub->button)
                    sub->button->show(kSubEntryFadeSeconds);
            // A plain entry, or one standing for its first sub-entry, is a choice and gets
            // checked; one that merely opens its row does not.
            menutoggles::setChecked(*entry->button,
                                    entry->subItems.empty() || entry->actsAsFirstSubItem);
            selectedItem = entry;
        } else if (!selectedItem) {
            for (const auto& sub : entry->subItems) {
                if (sub->button && sub->button->hitTest(event.point)) {
                    selectedItem = entry;
                    selectedSubItem = sub;
                    break;
                }
            }
        }
    }
    syncCheckedEntries();
    for (const auto& entry : items) {
        // While selected, an entry standing for its first sub-entry carries that sub-entry's icon,
        // even if another one in the row is chosen; otherwise it returns to its own.
        const bool showsFirstSub =
            entry == selectedItem && entry->actsAsFirstSubItem && !entry->subItems.empty();
        const std::string& icon = showsFirstSub ? entry->subItems.front()->icon : entry->icon;
        if (entry->button->iconName != icon) {
            entry->button->iconName = icon;
            entry->button->markDirty();
        }
    }
    announceSelection();
}

void UiSettingsMenu::announceSelection() {
    // The sub-entry wins. An entry standing for its first sub-entry is announced itself, not
    // `subItems.front()`.
    if (selectedSubItem)
        selectionListeners.fire(selectedSubItem);
    else if (selectedItem)
        selectionListeners.fire(selectedItem);
}

void UiSettingsMenu::syncCheckedEntries() {
    for (const auto& entry : items) {
        if (selectedItem && entry == selectedItem) {
            for (const auto& sub : entry->subItems)
                if (sub->button)
                    menutoggles::setChecked(*sub->button, selectedSubItem && sub == selectedSubItem);
            // Checks within a row are exclusive: choosing a sub-entry unchecks the entry that
            // stands for the first one.
            if (selectedSubItem && entry->actsAsFirstSubItem)
                menutoggles::setChecked(*entry->button, false);
            // Skips the hiding below, which would stop the fade-in that `onEntryClicked` has just
            // started on this row.
            continue;
        }
        // Without a selection the entries keep their checks, but the rows are still unchecked and
        // hidden.
        if (selectedItem)
            menutoggles::setChecked(*entry->button, false);
        for (const auto& sub : entry->subItems) {
            if (!sub->button)
                continue;
            menutoggles::setChecked(*sub->button, false);
            menutoggles::setAlphaNow(*sub->button, 0.0f);
        }
    }
}

void UiSettingsMenu::fadeTo(bool force, float target, float seconds) {
    UiViewGroup::fadeTo(force, target, seconds);
    // Runs after the group's fade, so that the rows of unselected entries end at alpha 0 whatever
    // it did to them.
    syncCheckedEntries();
}

void UiSettingsMenu::layout() {
    UiView::layout();
    const PointF c = frame.centre();
    toggleButton->layout();
    const float toggleV = c.first + frame.size().height / 2 - toggleButton->frame.size().height / 2;
    toggleButton->setCentre({toggleV, c.second});
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& entry = items[i];
        // The last entry sits just above the toggle and earlier ones stack upwards: with step 50,
        // gap 10 and three entries they lie 160, 110 and 60 above its centre.
        const float v = toggleV - (step + gap) - float(n - 1 - i) * step;
        entry->button->layout();
        entry->button->setCentre({v, c.second});
        int k = 0;
        for (const auto& sub : entry->subItems) {
            if (!sub->button)
                continue;
            // Counts buttons, not sub-entries, so a skipped first one leaves no hole beside the
            // entry.
            ++k;
            sub->button->layout();
            sub->button->setCentre({v, c.second + float(k) * step});
        }
    }
}

RectF UiSettingsMenu::bounds() const {
    if (!isOpen())
        return frame;
    const SizeF size = frame.size();
    // One step per entry, one more and a gap: 210 for three entries at step 50 and gap 10.
    const float h = float(items.size()) * step + step + gap;
    const PointF origin = anchoredOrigin();
    return RectF({origin.first + size.height - h / 2 - gap, origin.second + size.width / 2},
                 {size.width, h});
}

bool UiSettingsMenu::hitTest(PointF point) const {
    // The entry buttons remain children of a closed menu, so they are kept from taking touches
    // here.
    if (!isOpen())
        return toggleButton->hitTest(point);
    return UiViewGroup::hitTest(point);
}

void UiSettingsMenu::update(double seconds) {
    const auto keep = weak_from_this().lock();
    UiViewGroup::update(seconds);
    if (redrawFrames > 0) {
        --redrawFrames;
        markDirty();
    }
}

void UiSettingsMenu::drawSprites(Texture2dRenderer& renderer, void* pass) {
    const bool open = isOpen();
    if (open) {
        const SpritesTexture& atlas = *renderer.sprites();
        const auto& palette = themePalette();
        const Sprite& circle = atlas.find("circle80");
        const Sprite& shadow = atlas.find("circle80shadow");
        const float lengthen = (shadow.width - circle.width / 2) / 2;
        const float z = zIndex;
        const RectF column = bounds();
        const float columnLength = column.size().height;
        // `setItems` removed null entries, so equality with the front also proves `selectedItem`
        // non-null.
        const bool rowFromTop = !items.empty() && items.front() == selectedItem &&
                                !selectedItem->subItems.empty();
        renderer.setColor(withAlpha(palette.controlBackground, kPanelOpacity * alpha));
        if (rowFromTop)
            shapes::drawPillVTab(renderer, backgroundViewId, circle, column.centre(), false,
                                 columnLength, 1.0f, z + 0.01f);
        else
            shapes::drawPillV(renderer, backgroundViewId, circle, column.centre(), false,
                              columnLength, 1.0f, z + 0.01f);
        PointF rowCentre;
        float rowLength = 0;
        if (selectedItem && !selectedItem->subItems.empty()) {
            // Three sub-entries, the first stood for by the entry, leave 2: at step 50 the row is
            // 150 long and centred 50 right of the column, so it spans -25 to 125 and covers the
            // buttons at 0, 50 and 100.
            const std::size_t count =
                selectedItem->subItems.size() - (selectedItem->actsAsFirstSubItem ? 1 : 0);
            rowLength = float(count) * step + step;
            rowCentre = {selectedItem->button->frame.centre().first,
                         column.centre().second + (rowLength - step) / 2};
            shapes::drawPillH(renderer, backgroundViewId, circle, rowCentre, false, rowLength, 1.0f,
                              z + 0.02f);
        }
        renderer.setColor(withAlpha(palette.shadow, alpha));
        shapes::drawPillShadowV(renderer, backgroundViewId, shadow, column.centre(), false,
                                columnLength + lengthen, 1.0f, z + 0.03f);
        if (rowLength > 0)
            shapes::drawPillShadowH(renderer, backgroundViewId, shadow, rowCentre, false,
                                    rowLength + lengthen, 1.0f, z + 0.03f);
    }
    toggleButton->drawSprites(renderer, pass);
    if (!open)
        return;
    forEachVisibleChild([&](UiView& child) {
        if (&child != toggleButton.get())
            child.drawSprites(renderer, pass);
    });
}

void UiSettingsMenu::highlight(const std::string& itemName) {
    const auto& palette = themePalette();
    // Painted whether or not a name matches, so a closed menu shows the hint too. The buttons keep
    // pointers into the palette, not copies of its colours.
    toggleButton->color = &palette.attention;
    toggleButton->markDirty();
    const auto paint = [&](UiButton& button) {
        button.color = &palette.attention;
        button.accentColor = &palette.attention;
        button.markDirty();
    };
    for (const auto& entry : items) {
        if (entry->name == itemName)
            paint(*entry->button);
        for (const auto& sub : entry->subItems)
            if (sub->button && sub->name == itemName)
                paint(*sub->button);
    }
}

void UiSettingsMenu::clearHighlight() {
    const auto& palette = themePalette();
    toggleButton->color = &palette.sheetForeground;
    toggleButton->markDirty();
    const auto plain = [&](UiButton& button) {
        button.color = &palette.sheetForeground;
        button.accentColor = &palette.accent;
        button.markDirty();
    };
    // Resets all entries and their rows, so it need not know which name was highlighted.
    for (const auto& entry : items) {
        plain(*entry->button);
        for (const auto& sub : entry->subItems)
            if (sub->button)
                plain(*sub->button);
    }
}
