#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "MarkCells.h"
#include "cloud/Mark.h"

/// What the mark editor needs of the engine and the window.
class MarkEditorEngine {
public:
    virtual ~MarkEditorEngine() = default;
    /// Whether the panorama and its engine are there.
    virtual bool available() = 0;
    /// 0 metric, 1 imperial; none while the panorama is not there.
    virtual std::optional<std::uint32_t> distanceUnit() = 0;
    /// Writes the mark into the engine's store.
    virtual bool saveMark(const Mark& mark) = 0;
};

/// The sheet that names a mark, puts it into a group, gives it a colour and
/// an eye height above ground, and deletes it. It edits its own copy of the
/// mark and stores it only on Save or a confirmed Delete.
class MarkEditorModel {
public:
    static constexpr std::size_t kNameLimit = 127;
    static constexpr double kHighestOffset = 20000;

    struct Ui {
        /// Closes the sheet.
        std::function<void()> dismiss;
        /// The list that opened the editor (none from the panorama).
        std::function<void(const Mark&)> didFinish;
        /// Shows the deletion question: title key, message key, then No and
        /// Yes (which calls `deleteConfirmed`).
        std::function<void()> askDelete;
    };

    MarkEditorModel(MarkEditorEngine& engine, std::optional<Mark> mark, Ui ui);

    /// The sheet is about to show: its rows are filled from the mark.
    void appear();

    const std::optional<Mark>& mark() const { return mark_; }
    std::string& nameText() { return nameText_; }
    std::string& elevationText() { return elevationText_; }
    /// The four group rows (in the order of the group names).
    const RadioGroup& groups() const { return groups_; }
    ColourPicker& colours() { return colours_; }
    /// The elevation header's unit part: " (m)", " (ft)", or "" without the
    /// panorama.
    std::string elevationUnitSuffix();
    bool deleteEnabled() const { return mark_ && mark_->active != 0; }
    /// The title's icon: group and colour of the current choice.
    const std::string& titleGroup() const { return titleGroup_; }
    const std::string& titleColour() const { return titleColour_; }

    void selectGroup(std::size_t index);
    /// The group and colour chosen now ("favorite" without a group).
    std::string currentGroup() const;
    std::string currentColour() const;

    /// The elevation field's filter: a deletion, or a replacement holding a
    /// decimal digit, is allowed (on the number pad; any text elsewhere).
    static bool allowElevationChange(const std::string& replacement, bool numberPad = true);
    /// The same for a field edited from `before` to `after` (typing or
    /// pasting): the replaced part decides.
    static bool allowElevationEdit(const std::string& before, const std::string& after);
    /// Metres shown in the unit: feet rounded up, as every height text
    /// shows them.
    static std::string elevationShown(std::int64_t metres, std::uint32_t unit);
    /// The stored offset of a typed text: its leading number, in metres,
    /// at most 20000, rounded half away from zero; 0 without a number. A
    /// value `elevationShown` gave stores its metre again.
    static std::int64_t elevationStored(const std::string& text, std::uint32_t unit);

    /// Stores the mark and closes the sheet; false (sheet stays) when
    /// something is missing.
    bool save();
    void cancel();
    /// Asks before deleting; false when there is nothing to delete.
    bool confirmDelete();
    void deleteConfirmed();

private:
    void updateTitleIcon(const std::string& group, const std::string& colour);

    MarkEditorEngine& engine_;
    std::optional<Mark> mark_;
    Ui ui_;
    std::string nameText_;
    std::string elevationText_;
    bool nameBuilt_ = false, colourBuilt_ = false, elevationBuilt_ = false;
    RadioGroup groups_;
    ColourPicker colours_;
    std::string titleGroup_, titleColour_;
};
