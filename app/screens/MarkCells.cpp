/*
 * Keeps a one-of-many button choice and builds a colour row on it. RadioGroup holds tags and
 * selection flags in two vectors that grow together, and ColourPicker fills it from a static table
 * linking colour names to tags. Selecting by name is silent, while a tap also runs the callback.
 */
#include "MarkCells.h"

void RadioGroup::select(std::size_t index) {
    // An index past the end matches no button, so all flags end up false.
    for (std::size_t i = 0; i < selected_.size(); ++i)
        selected_[i] = i == index;
}

void RadioGroup::clear() {
    for (std::size_t i = 0; i < selected_.size(); ++i)
        selected_[i] = false;
}

std::size_t RadioGroup::firstSelected() const {
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i])
            return i;
    return selected_.size();
}

const std::vector<ColourPicker::Item>& ColourPicker::colors() {
    static const std::vector<Item> items{
        {1, "black"}, {2, "pink"}, {3, "yellow"}, {4, "green"}, {5, "blue"}};
    return items;
}

ColourPicker::ColourPicker() {
    for (const Item& item : colors())
        buttons_.add(item.key);
}

int ColourPicker::tagForColor(const std::string& name) {
    for (const Item& item : colors())
        if (item.value == name)
            return item.key;
    return -1;
}

std::string ColourPicker::colorForTag(int tag) {
    for (const Item& item : colors())
        if (item.key == tag)
            return item.value;
    return "";
}

void ColourPicker::selectColor(const std::string& name) {
    // An unknown name gives -1, a tag no button carries, so the earlier selection stays.
    const int tag = tagForColor(name);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_.tag(i) == tag) {
            buttons_.select(i);
            return;
        }
}

std::string ColourPicker::selectedColor() const {
    const std::size_t index = buttons_.firstSelected();
    return index < buttons_.size() ? colorForTag(buttons_.tag(index)) : "black";
}

void ColourPicker::tap(std::size_t index) {
    if (index >= buttons_.size())
        return;
    // Selected before the callback runs, so that a listener calling selectedColor() gets the new
    // colour.
    buttons_.select(index);
    if (colorSelectionChanged)
        colorSelectionChanged();
}
