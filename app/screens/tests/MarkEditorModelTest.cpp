/*
 * Checks how the mark editor turns a stored mark into editable fields and writes them back. A
 * Sheet joins a fake engine, an editor and callbacks that log to events; a test changes the
 * editor's fields, then saves, cancels or deletes, and compares the engine's mark and the order of
 * the events. The elevation rules are tested straight through static functions with tables of
 * cases, and the colour picker and help popup are tested without an editor.
 */
#include <gtest/gtest.h>

#include "FakeMarksEngine.h"
#include "cloud/Validators.h"
#include "screens/MarkCells.h"

namespace {

// The callbacks capture this, so a Sheet has to stay where it was built. The engine and events are
// declared before the editor and are therefore destroyed after it.
struct Sheet {
    FakeMarksEngine engine;
    std::vector<std::string> events;
    std::unique_ptr<MarkEditorModel> editor;

    explicit Sheet(std::optional<Mark> mark, std::uint32_t unit = 0, bool delegate = true) {
        // Unit and mark are in the engine before the editor is built and appears, so its first
        // reading already sees them.
        engine.unit = unit;
        if (mark)
            engine.add(*mark);
        MarkEditorModel::Ui ui{[this] { events.push_back("dismiss"); }, {},
                               [this] { events.push_back("ask delete"); }};
        // Without the delegate didFinish stays empty, which is the case of an editor opened with
        // no list behind it.
        if (delegate)
            ui.didFinish = [this](const Mark& m) { events.push_back("finish " + m.objectId); };
        editor = std::make_unique<MarkEditorModel>(engine, mark, ui);
        editor->appear();
    }
    // Needs at least one mark in the engine. A Sheet built from nullopt adds none, and begin() of
    // an empty map must not be dereferenced.
    const Mark& stored() { return engine.marks.begin()->second; }
};

// Group, colour and offset all differ from what the editor falls back to (favorite, black, 0), so
// a lost value shows up as a failed comparison.
Mark peak() {
    Mark mark = FakeMarksEngine::make("m1", "Piz Bernina", "star");
    mark.color = "green";
    mark.elevoff = 12;
    return mark;
}

/// A text of n characters as a person sees them, each `unit`.
std::string repeated(const std::string& unit, int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += unit;
    return text;
}

}  // namespace

TEST(MarkEditor, RowsShowTheMark) {
    Sheet sheet(peak());
    EXPECT_EQ(sheet.editor->nameText(), "Piz Bernina");  // no edited name: the name
    EXPECT_EQ(sheet.editor->elevationText(), "12");
    EXPECT_EQ(sheet.editor->currentGroup(), "star");
    EXPECT_EQ(sheet.editor->currentColour(), "green");
    EXPECT_EQ(sheet.editor->titleGroup(), "star");
    EXPECT_EQ(sheet.editor->titleColour(), "green");
    EXPECT_EQ(sheet.editor->elevationUnitSuffix(), " (m)");
    EXPECT_TRUE(sheet.editor->deleteEnabled());
    Mark edited = peak();
    edited.editedname = "Bernina";
    Sheet other(edited, 1);
    EXPECT_EQ(other.editor->nameText(), "Bernina");
    EXPECT_EQ(other.editor->elevationUnitSuffix(), " (ft)");
    // Without the panorama nothing follows the blank.
    other.engine.present = false;
    EXPECT_EQ(other.editor->elevationUnitSuffix(), "");
}

// The name field is filled with the plain name when there is no edited one, and save writes
// whatever the field holds to editedname. The sheet is dismissed before the delegate hears of the
// mark.
TEST(MarkEditor, SaveWithoutTypingStoresTheShownNameAsEditedName) {
    Sheet sheet(peak());
    EXPECT_TRUE(sheet.editor->save());
    EXPECT_EQ(sheet.stored().editedname, "Piz Bernina");
    EXPECT_EQ(sheet.stored().active, 1);
    EXPECT_EQ(sheet.stored().group, "star");
    EXPECT_EQ(sheet.stored().color, "green");
    EXPECT_EQ(sheet.events, (std::vector<std::string>{"dismiss", "finish m1"}));
}

// The limit counts visible characters, not bytes or code points. One family is five code points in
// 18 bytes, so 127 of them keep 2286 bytes; a cut by bytes could split a sequence and leave broken
// UTF-8.
TEST(MarkEditor, NamesAreCutAt127CharactersAsAPersonSeesThem) {
    struct Case {
        std::string unit;  // one character as seen
        int count;
        int kept;
    };
    const std::vector<Case> cases{
        {"a", 200, 127},
        {"a", 127, 127},
        {"a", 12, 12},
        {"\xC3\xA9", 200, 127},                              // é, two bytes
        {"e\xCC\x81", 130, 127},                             // e + combining acute
        {"\xF0\x9F\x8F\x94\xEF\xB8\x8F", 128, 127},          // snow-capped mountain + VS16
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xAD", 140, 127},      // a flag: two regional indicators
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 130, 127},  // ZWJ family
    };
    for (const Case& c : cases) {
        Sheet sheet(peak());
        sheet.editor->nameText() = repeated(c.unit, c.count);
        ASSERT_TRUE(sheet.editor->save());
        EXPECT_EQ(sheet.stored().editedname, repeated(c.unit, c.kept)) << c.unit << " x" << c.count;
        // Counts again with the validator, so that the editor's cut and the validator agree on
        // what one character is.
        EXPECT_EQ(Validators::characterCount(sheet.stored().editedname), static_cast<std::size_t>(c.kept));
    }
}

// Feet are rounded up for display: 10 m is 32.8 and shows "33", while -10 m is -32.8 and shows
// "-32". Rounding up adds less than one foot, or 0.3048 m, so storing the shown text rounds back
// to the same metres: 12 m shows "40", which is 12.19 m and is stored as 12.
TEST(MarkEditor, ElevationShownAndStoredInTheUnit) {
    struct Shown {
        std::int64_t metres;
        std::uint32_t unit;
        const char* text;
    };
    for (const Shown& c : std::vector<Shown>{{12, 0, "12"}, {10, 1, "33"}, {0, 1, "0"}, {-10, 1, "-32"},
                                             {3, 1, "10"}, {12, 1, "40"}, {30, 1, "99"},
                                             {20000, 1, "65617"}})
        EXPECT_EQ(MarkEditorModel::elevationShown(c.metres, c.unit), c.text) << c.metres;
    struct Stored {
        const char* text;
        std::uint32_t unit;
        std::int64_t metres;
    };
    // The leading number is converted to metres, then rounded. The limit of 20000 m works only
    // upwards; downwards the value stops at the smallest 32-bit integer. "inf" gives 0 and not the
    // upper limit.
    const std::vector<Stored> cases{
        {"25000", 0, 20000},   // clamped
        {"20000", 0, 20000},
        {"100", 1, 30},        // 30.48
        {"5", 1, 2},           // 1.524
        {"12a", 0, 12},        // the leading number
        {"abc", 0, 0},         // none
        {"", 0, 0},            // an emptied field
        {"12.5", 0, 13},       // half away from zero
        {"-12.5", 0, -13},
        {"2.5", 0, 3},
        {"-0.4", 0, 0},
        {"  7", 0, 7},
        {"1e3", 0, 1000},
        {"65617", 1, 20000},   // 20000.03 m: clamped
        {"-99999999999", 0, -2147483648LL},  // kept within the engine's field
        {"nan", 0, 0},
        {"inf", 0, 0},
    };
    for (const Stored& c : cases)
        EXPECT_EQ(MarkEditorModel::elevationStored(c.text, c.unit), c.metres) << c.text;
}

// The same rules taken through the editor's text field and save. An emptied field overwrites the
// old 12 with 0 instead of leaving it alone.
TEST(MarkEditor, SaveStoresTheTypedOffsetAndAnEmptiedFieldStoresZero) {
    Sheet metric(peak());
    metric.editor->elevationText() = "25000";
    metric.editor->save();
    EXPECT_EQ(metric.stored().elevoff, 20000);
    Sheet imperial(peak(), 1);
    EXPECT_EQ(imperial.editor->elevationText(), "40");  // 12 m
    imperial.editor->elevationText() = "100";
    imperial.editor->save();
    EXPECT_EQ(imperial.stored().elevoff, 30);
    Sheet emptied(peak());
    emptied.editor->elevationText() = "";
    emptied.editor->save();
    EXPECT_EQ(emptied.stored().elevoff, 0);
}

// The change is judged, not the resulting text: "12x" contains digits but is refused because only
// "x" was added. Removing characters is accepted even when nothing is left.
TEST(MarkEditor, TheElevationFieldTakesOnlyChangesWithADigit) {
    struct Case {
        const char* before;
        const char* after;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"", "12a", true},     // a paste holding a digit
        {"", "abc", false},
        {"1", "12", true},
        {"12", "1", true},     // a deletion
        {"12", "", true},
        {"12", "12x", false},
        {"12", "1x2", false},
        {"12", "192", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkEditorModel::allowElevationEdit(c.before, c.after), c.allowed) << c.before << "->" << c.after;
    EXPECT_TRUE(MarkEditorModel::allowElevationChange("x", false));  // not the number pad
}

// The fallbacks are more than display values: saving an untouched sheet writes favorite and black
// into the mark.
TEST(MarkEditor, DefaultsWithoutGroupOrColour) {
    Mark plain = FakeMarksEngine::make("p", "Plain", "nogroup");
    plain.color = "";
    Sheet sheet(plain);
    EXPECT_EQ(sheet.editor->currentGroup(), "favorite");
    EXPECT_EQ(sheet.editor->currentColour(), "black");
    sheet.editor->save();
    EXPECT_EQ(sheet.stored().group, "favorite");
    EXPECT_EQ(sheet.stored().color, "black");
    // "red" is not offered: nothing is selected, black is stored.
    Mark red = FakeMarksEngine::make("r", "Red", "home");
    red.color = "red";
    Sheet redSheet(red);
    EXPECT_EQ(redSheet.editor->currentColour(), "black");
}

// The title icon follows a choice at once, before any save. Colour buttons count from 0 while
// colour tags count from 1, so tap(1) picks pink, whose tag is 2.
TEST(MarkEditor, ChoosingAGroupAndAColourMovesTheTitleIcon) {
    Sheet sheet(peak());
    sheet.editor->selectGroup(3);  // home
    EXPECT_EQ(sheet.editor->currentGroup(), "home");
    EXPECT_EQ(sheet.editor->titleGroup(), "home");
    EXPECT_FALSE(sheet.editor->groups().selected(1));
    sheet.editor->colours().tap(1);  // pink
    EXPECT_EQ(sheet.editor->titleColour(), "pink");
    sheet.editor->save();
    EXPECT_EQ(sheet.stored().group, "home");
    EXPECT_EQ(sheet.stored().color, "pink");
}

// Choices live in the editor until save, so the editor's own copy of the mark still has its old
// group after selectGroup. Cancel only dismisses: the delegate is not told and nothing is queued.
TEST(MarkEditor, CancelLeavesEverythingAsItWas) {
    Sheet sheet(peak());
    sheet.editor->nameText() = "Changed";
    sheet.editor->selectGroup(0);
    sheet.editor->colours().tap(4);
    sheet.editor->cancel();
    EXPECT_EQ(sheet.events, (std::vector<std::string>{"dismiss"}));
    EXPECT_EQ(sheet.stored().editedname, "");
    EXPECT_EQ(sheet.stored().group, "star");
    EXPECT_EQ(sheet.editor->mark()->group, "star");
    EXPECT_TRUE(sheet.engine.queue.empty());
}

// confirmDelete only raises the question; deleteConfirmed does the work. A deleted mark stays in
// the engine with active set to 0, which is why stored() can still read it.
TEST(MarkEditor, DeleteAsksFirstAndIsDisabledForInactiveMarks) {
    Sheet sheet(peak());
    EXPECT_TRUE(sheet.editor->confirmDelete());
    EXPECT_EQ(sheet.events, (std::vector<std::string>{"ask delete"}));
    EXPECT_EQ(sheet.stored().active, 1);  // "No" leaves it
    sheet.editor->deleteConfirmed();
    EXPECT_EQ(sheet.stored().active, 0);
    EXPECT_EQ(sheet.events, (std::vector<std::string>{"ask delete", "dismiss", "finish m1"}));

    Sheet fresh(FakeMarksEngine::make("n", "New", "favorite", false));
    EXPECT_FALSE(fresh.editor->deleteEnabled());
    // With no mark at all, save and confirmDelete return false and fire no callback.
    Sheet none(std::nullopt);
    EXPECT_FALSE(none.editor->deleteEnabled());
    EXPECT_FALSE(none.editor->save());
    EXPECT_FALSE(none.editor->confirmDelete());
    EXPECT_TRUE(none.events.empty());
}

// The panorama disappears after the editor has appeared, so its presence has to be checked again
// when saving or deleting. An empty name makes save return false without a dismiss, which leaves
// the sheet open.
TEST(MarkEditor, NothingIsStoredWithoutThePanoramaOrAName) {
    Sheet gone(peak());
    gone.engine.present = false;
    EXPECT_FALSE(gone.editor->save());
    gone.editor->deleteConfirmed();
    EXPECT_TRUE(gone.engine.queue.empty());
    Sheet unnamed(peak());
    unnamed.editor->nameText() = "";
    EXPECT_FALSE(unnamed.editor->save());
    EXPECT_TRUE(unnamed.events.empty());
    // From the panorama there is no list to tell.
    Sheet lone(peak(), 0, false);
    EXPECT_TRUE(lone.editor->save());
    EXPECT_EQ(lone.events, (std::vector<std::string>{"dismiss"}));
}

// An unknown colour maps to tag -1 and an unknown tag to an empty name. Buttons are indexed one
// below their tag, so green with tag 4 is button 3.
TEST(MarkCells, ColourPickerTable) {
    ColourPicker picker;
    EXPECT_EQ(picker.selectedColor(), "black");
    EXPECT_EQ(ColourPicker::tagForColor("red"), -1);
    EXPECT_EQ(ColourPicker::colorForTag(9), "");
    const std::vector<std::pair<std::string, int>> table{
        {"black", 1}, {"pink", 2}, {"yellow", 3}, {"green", 4}, {"blue", 5}};
    for (const auto& [name, tag] : table) {
        EXPECT_EQ(ColourPicker::tagForColor(name), tag);
        EXPECT_EQ(ColourPicker::colorForTag(tag), name);
    }
    picker.selectColor("green");
    EXPECT_TRUE(picker.buttons().selected(3));
    EXPECT_EQ(picker.selectedColor(), "green");
    picker.selectColor("red");  // not offered: the selection stays
    EXPECT_EQ(picker.selectedColor(), "green");
    int told = 0;
    // Attached only after the selectColor calls, so the count covers the tap alone.
    picker.colorSelectionChanged = [&] { ++told; };
    picker.tap(1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(picker.selectedColor(), "pink");
    EXPECT_FALSE(picker.buttons().selected(3));
    // Two presses end unselected, as a toggle would.
    HelpPopup popup;
    popup.hideTipsPressed();
    popup.hideTipsPressed();
    EXPECT_FALSE(popup.hideTipsSelected());
}
