/*
 * Holds the state behind a form for one mark and writes it back through the engine. appear() fills
 * the fields from the held copy and sets the flags save() consults, so it has to run before
 * save(). Choosing a group or tapping a colour refreshes only the title's group and colour; the
 * mark itself changes in save() and deleteConfirmed(). Both hand the changed copy to the engine,
 * dismiss the sheet and then report the mark. Elevation is stored in metres but edited as text in
 * the engine's unit, so it is converted both ways.
 */
#include "MarkEditorModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/HeightUnits.h"
#include "cloud/Validators.h"
#include "shell/ShellUtilities.h"

namespace {

/// A value rounded half away from zero, kept within the engine's 32-bit field.
std::int64_t roundToField(double value) {
    // NaN has to be caught here: std::clamp would pass it through, and casting it to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Clamping while the value is still a double keeps the cast in range, even for an infinity.
    return static_cast<std::int64_t>(std::clamp(rounded, low, high));
}

/// The decimal number at the start of the text (after blanks): sign,
/// digits, fraction, exponent; 0 when none.
double leadingNumber(const std::string& text) {
    // Finds the extent of the number by hand and gives strtod only that part, so other forms
    // strtod accepts, such as hex or "inf", are not read: "0x10" gives 0, and "-12.5e1 m" gives
    // -125.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers but "-"
    // and "." are not.
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is taken only when a digit follows, so "5e" and "5e+" both read as 5.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

}  // namespace

MarkEditorModel::MarkEditorModel(MarkEditorEngine& engine, std::optional<Mark> mark, Ui ui)
    : engine_(engine), mark_(std::move(mark)), ui_(std::move(ui)) {
    // A button's index doubles as the index into markGroupNames(), so the buttons must be added in
    // that order.
    for (std::size_t i = 0; i < markGroupNames().size(); ++i)
        groups_.add(static_cast<int>(i));
    // The callback captures this, so the model must not be copied or moved while the callback can
    // still run.
    colours_.colorSelectionChanged = [this] { updateTitleIcon(currentGroup(), currentColour()); };
}

void MarkEditorModel::appear() {
    groups_.clear();
    // An edited name wins over the mark's own name; without a mark the field starts empty.
    nameText_ = !mark_ ? "" : !mark_->editedname.empty() ? mark_->editedname : mark_->name;
    nameBuilt_ = true;
    for (std::size_t i = 0; i < markGroupNames().size(); ++i)
        if (mark_ && mark_->group == markGroupNames()[i])
            groups_.select(i);
    if (mark_ && !mark_->color.empty())
        colours_.selectColor(mark_->color);
    // Until this is set, currentColour() returns an empty string and save() stores black.
    colourBuilt_ = true;
    // Without a unit the number is taken as metres, the same fallback save() uses when converting
    // back.
    const std::uint32_t unit = engine_.distanceUnit().value_or(0);
    elevationText_ = mark_ ? elevationShown(mark_->elevoff, unit) : "";
    elevationBuilt_ = true;
    if (mark_)
        updateTitleIcon(mark_->group, mark_->color);
}

std::string MarkEditorModel::elevationUnitSuffix() {
    const auto unit = engine_.distanceUnit();
    if (!unit)
        return "";
    return *unit == 1 ? " (ft)" : " (m)";
}

void MarkEditorModel::selectGroup(std::size_t index) {
    if (index >= groups_.size())
        return;
    groups_.select(index);
    updateTitleIcon(currentGroup(), currentColour());
}

std::string MarkEditorModel::currentGroup() const {
    // With nothing selected the index equals size() and the first group name is used, so the list
    // of names must not be empty.
    const std::size_t index = groups_.firstSelected();
    return index < groups_.size() ? markGroupNames()[index] : markGroupNames().front();
}

std::string MarkEditorModel::currentColour() const {
    return colourBuilt_ ? colours_.selectedColor() : "";
}

void MarkEditorModel::updateTitleIcon(const std::string& group, const std::string& colour) {
    if (group.empty())
        return;
    titleGroup_ = group;
    titleColour_ = colour;
}

bool MarkEditorModel::allowElevationChange(const std::string& replacement, bool numberPad) {
    if (replacement.empty() || !numberPad)
        return true;
    for (const char c : replacement)
        if (std::isdigit(static_cast<unsigned char>(c)))
            return true;
    return false;
}

bool MarkEditorModel::allowElevationEdit(const std::string& before, const std::string& after) {
    // Strips what both texts share at the start and the end; the rest of the new text is what was
    // put in. "12" to "12x" leaves "x", which is refused, and "120" to "12" leaves nothing, which
    // counts as a deletion.
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The suffix may not reach into the prefix. For "11" to "111" the prefix is 2, so no suffix is
    // counted and "1" remains; an overlap would make the length below wrap around.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return allowElevationChange(after.substr(prefix, after.size() - prefix - suffix));
}

std::string MarkEditorModel::elevationShown(std::int64_t metres, std::uint32_t unit) {
    // The feet the marks list and every other height text show.
    return std::to_string(unit == 1 ? heightunits::feetShown(metres) : static_cast<long long>(metres));
}

std::int64_t MarkEditorModel::elevationStored(const std::string& text, std::uint32_t unit) {
    double value = leadingNumber(text);
    if (unit == 1)
        value = heightunits::metresOfFeet(value);
    // Capped after the conversion, so the limit is in metres: "20500" typed in metric stores
    // 20000.
    if (value > kHighestOffset)
        value = kHighestOffset;
    return roundToField(value);
}

bool MarkEditorModel::save() {
    // nameBuilt_ is false until appear() has run, so a sheet that was never filled cannot
    // overwrite the mark.
    if (!mark_ || !engine_.available() || !nameBuilt_ || nameText_.empty())
        return false;
    Mark changed = *mark_;
    // Compared with the edited name only: if that was empty and the field shows the mark's own
    // name, saving copies it into editedname.
    if (nameText_ != changed.editedname)
        changed.editedname = Validators::firstCharacters(nameText_, kNameLimit);
    changed.group = currentGroup();
    changed.color = colourBuilt_ ? colours_.selectedColor() : "black";
    changed.active = 1;
    // An emptied field reads as no number: the offset goes back to 0.
    if (elevationBuilt_)
        changed.elevoff = elevationStored(elevationText_, engine_.distanceUnit().value_or(0));
    *mark_ = changed;
    engine_.saveMark(*mark_);
    if (ui_.dismiss)
        ui_.dismiss();
    if (ui_.didFinish)
        ui_.didFinish(*mark_);
    return true;
}

void MarkEditorModel::cancel() {
    if (ui_.dismiss)
        ui_.dismiss();
}

bool MarkEditorModel::confirmDelete() {
    if (!mark_ || !engine_.available())
        return false;
    if (ui_.askDelete)
        ui_.askDelete();
    return true;
}

void MarkEditorModel::deleteConfirmed() {
    if (!mark_ || !engine_.available())
        return;
    // Deletion is a save with the active flag cleared; the mark keeps its other fields, and
    // unsaved edits in the sheet are not included.
    mark_->active = 0;
    engine_.saveMark(*mark_);
    if (ui_.dismiss)
        ui_.dismiss();
    if (ui_.didFinish)
        ui_.didFinish(*mark_);
}
