#pragma once

#include <functional>
#include <string>
#include <vector>

/// A rectangle in points (cell coordinates).
struct CellRect {
    float x = 0, y = 0, width = 0, height = 0;
    /// Grown by `margin` on every side.
    CellRect grown(float margin) const {
        return {x - margin, y - margin, width + 2 * margin, height + 2 * margin};
    }
    bool contains(float px, float py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

/// The row of a mark list: the go-to image's frame decides a tap, not the
/// row's selection. A tap within 20 points of it jumps to the place.
struct MarkCellTap {
    static constexpr float kMargin = 20.0f;
    enum class Target { GoTo, Row };
    /// `x`, `y` in the cell; the view's left inset is taken off x first.
    static Target decide(const CellRect& gotoImage, float x, float y, float leftInset) {
        return gotoImage.grown(kMargin).contains(x - leftInset, y) ? Target::GoTo : Target::Row;
    }
};

/// Buttons of which at most one is selected, each with a tag.
class RadioGroup {
public:
    void add(int tag) { tags_.push_back(tag); selected_.push_back(false); }
    /// Selects the button (the others are deselected).
    void select(std::size_t index);
    void clear();
    std::size_t size() const { return tags_.size(); }
    int tag(std::size_t index) const { return tags_[index]; }
    bool selected(std::size_t index) const { return selected_[index]; }
    /// The first selected button, or size() for none.
    std::size_t firstSelected() const;

private:
    std::vector<int> tags_;
    std::vector<bool> selected_;
};

/// The mark editor's colour row: five colour buttons in a radio group.
class ColourPicker {
public:
    struct Item {
        int key;
        std::string value;
    };
    ColourPicker();

    static const std::vector<Item>& colors();
    /// The button tag of a colour name; -1 when the picker has none.
    static int tagForColor(const std::string& name);
    /// The colour name of a tag; empty when the picker has none.
    static std::string colorForTag(int tag);

    /// Selects the button of the colour; nothing for a colour not offered.
    void selectColor(const std::string& name);
    /// The selected colour, "black" when none is.
    std::string selectedColor() const;
    /// A tap on the button at `index`: selects it and tells the delegate.
    void tap(std::size_t index);
    const RadioGroup& buttons() const { return buttons_; }

    std::function<void()> colorSelectionChanged;

private:
    RadioGroup buttons_;
};

/// The rounded tip pop-up's one piece of state.
class HelpPopup {
public:
    static constexpr float kCornerRadius = 10.0f;
    void hideTipsPressed() { hideTips_ = !hideTips_; }
    bool hideTipsSelected() const { return hideTips_; }

private:
    bool hideTips_ = false;
};
