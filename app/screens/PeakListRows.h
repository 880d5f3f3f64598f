#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// What the two peak lists (the visible peaks and the peak directory) show
/// of a peak's user mark, and the tap zones of their rows.

/// The marks side of the engine that both lists need.
class PeakListMarks {
public:
    virtual ~PeakListMarks() = default;
    /// The object id of the peak's mark; none when it has none.
    virtual std::optional<std::string> markIdOfDbid(std::int32_t dbid) = 0;
    /// A new in-memory mark of the peak ("new#..."); empty when none came.
    virtual std::string createMark(std::int32_t dbid, double latitude, double longitude,
                                   const std::string& name) = 0;
    virtual bool markActive(const std::string& markId) = 0;
    virtual std::string markGroup(const std::string& markId) = 0;
    virtual std::uint32_t markColorHex(const std::string& markId) = 0;
    /// Empties the engine's command queue through the shell's handler, so
    /// that mark changes reach the shell at once.
    virtual void drainEngineCommands() = 0;
};

/// One row of a peak list.
struct PeakRow {
    bool found = false;  ///< false: the engine no longer knows the id (an empty row)
    std::int32_t dbid = 0;
    std::string name;
    std::string title;    ///< name with elevation
    std::string details;  ///< as the engine formats them
    double latitude = 0, longitude = 0;
    std::int32_t elevation = 0;
    std::optional<std::string> markId;
    /// The group icon: "mark" (grey) without an active mark, else "mark_"
    /// and the mark's group, in the mark's colour.
    std::string groupImage = "mark";
    bool tinted = false;
    float red = 0.75f, green = 0.75f, blue = 0.75f;  ///< light grey untinted
};

/// Fills the mark part of a row: the mark's id when it has one, and its
/// group icon and colour while the mark is active (an inactive mark keeps
/// the grey icon but stays the row's mark).
void fillRowMark(PeakRow& row, PeakListMarks& marks);

/// A colour number 0xRRGGBB as three parts of 1.
void colourFromHex(std::uint32_t hex, float& red, float& green, float& blue);

/// Where a tap in a row lands.
enum class PeakRowZone { None, GoTo, Group };

struct RowRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool containsGrown(float px, float py, float margin) const {
        return px >= x - margin && px <= x + width + margin && py >= y - margin &&
               py <= y + height + margin;
    }
};

/// The zone of a tap at (x, y) in the row's coordinates: the left inset is
/// taken from x first; each image's frame counts 20 points larger on every
/// side; the go-to image is tested first.
PeakRowZone peakRowZone(float x, float y, float leftInset, const RowRect& gotoImage,
                        const RowRect& groupImage);

/// How a list leaves or covers itself: the window fills these in, tests
/// record them.
struct PeakListNavigation {
    /// Closes the list, then runs the action (with the panorama in front).
    std::function<void(std::function<void()> afterPop)> popThen;
    /// Opens the mark editor on the mark; `finished` runs after it saved or
    /// deleted the mark.
    std::function<void(const std::string& markId, std::function<void()> finished)> editMark;
};

/// The group zone of a row: the peak's mark (made first when it has none;
/// nothing when the engine makes none) goes to the mark editor; `finished`
/// runs after the editor saved or deleted it.
void editPeakMark(PeakRow& peak, PeakListMarks& marks, const PeakListNavigation& navigation,
                  std::function<void()> finished);
