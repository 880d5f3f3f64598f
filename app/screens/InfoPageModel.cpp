/*
 * Supplies the rows of two info pages, the manual's hints and the about page, and carries out the
 * about page's two debug actions. Requests are checked in a chain: row() asks rows() for the
 * limit, and rows() asks sections(), which depends on the page and on debug mode. Titles and texts
 * are mostly localisation keys, with some literal strings that are marked as such.
 */
#include "InfoPageModel.h"

#include <filesystem>

#include "shell/FileUtils.h"
#include "shell/Settings.h"

namespace fs = std::filesystem;

namespace {

// Both tables are indexed by section, and each count must match the cases in row(): section 3 has
// 6 rows, cases 30 to 35. A count set too high would show empty rows, one too low would hide the
// last ones. The last two sections appear in debug mode only.
constexpr int kAboutRows[] = {1, 2, 1, 6, 1, 1};
constexpr const char* kAboutTitles[] = {"info_help_legal", "feedback_send", "privacy", "aboutorvanta",
                                        "Logging", "Marks"};

bool exists(const std::string& path) {
    // The overload with an error code does not throw on a path that cannot be examined; such a
    // path counts as absent.
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

}  // namespace

InfoPageModel::InfoPageModel(InfoPageEngine& engine, Content content, std::string versionLine)
    : engine_(engine), content_(content), versionLine_(std::move(versionLine)) {}

const std::vector<std::string>& InfoPageModel::hintNames() {
    static const std::vector<std::string> names{
        "gps", "compass_activate", "compass_deactivate", "compasscalibration", "phonecover",
        "compasscorrection", "camera", "cameraadjustment", "snapshot", "photos",
        "photo_visibilityrange", "marks", "account", "peakname", "telescope", "elevationoffset",
        "sliders", "viewpointselection", "visiblepeaks", "coverage"};
    return names;
}

std::string InfoPageModel::titleKey() const {
    return content_ == Content::About ? "about_feedback" : "info_help_manual";
}

int InfoPageModel::sections() const {
    if (content_ == Content::Manual)
        return 1;
    // Asked on each call, so the number of sections changes as soon as debug mode does, and a
    // table on show must then reload.
    return engine_.debugMode() ? 6 : 4;
}

int InfoPageModel::rows(int section) const {
    if (section < 0 || section >= sections())
        return 0;
    if (content_ == Content::Manual)
        return static_cast<int>(hintNames().size());
    return kAboutRows[section];
}

std::string InfoPageModel::sectionTitle(int section) const {
    if (content_ == Content::Manual)
        return "";
    if (section < 0 || section >= sections())
        return "unknown";
    return kAboutTitles[section];
}

bool InfoPageModel::sectionTitleLiteral(int section) const {
    // "Logging", "Marks" and the "unknown" of an invalid section are plain text, not keys to look
    // up. The manual's empty title is not counted as literal.
    return content_ == Content::About && (section >= 4 || section < 0 || section >= sections());
}

InfoPageModel::Row InfoPageModel::row(int section, int index) const {
    if (index < 0 || index >= rows(section))
        return {};
    if (content_ == Content::Manual) {
        // Each name yields three resource names: "gps" gives "app_hints_gps_title",
        // "app_hints_gps_text" and "hint_gps". A new hint needs all three, and its place in the
        // list is its row.
        const std::string& hint = hintNames()[index];
        return {Cell::LabelLabel, "app_hints_" + hint + "_title", "app_hints_" + hint + "_text",
                "hint_" + hint, "", "", false};
    }
    const std::string host = kSiteHost;
    // Section and row are folded into one number: section 3, row 4 gives 34. This stays
    // unambiguous only while a section has at most ten rows, since an eleventh row in section 1
    // would give 20, the first row of section 2.
    switch (section * 10 + index) {
    case 0: return {Cell::Label, "", "info_help_legal_text", "", "", "", false};
    case 10: return {Cell::Feedback, "", "", "email", "mailto:" + std::string(kSupportMail), kSupportMail, true};
    case 11: return {Cell::Review, "", "", "apple", "", "feedback_review", false};
    case 20: return {Cell::Label, "", "app_hints_privacy_text2", "hint_privacy", "", "", false};
    case 30: return {Cell::LabelLabel, "info_help_realization", "info_help_realization_zurich", "", "",
                     kCredit, false};
    case 31: return {Cell::LabelLink, "web", "", "", "https://" + host + "/mobile/", host, false};
    case 32: return {Cell::LabelLink, "info_help_resources", "", "",
                     "https://" + host + "/about/resources/", host + "/about/resources/", false};
    case 33: return {Cell::LabelLabel, "Copyright",
                     std::string(kRightsHolder) + "\n\nVersion: " + versionLine_, "", "", "", true};
    case 34: return {Cell::LabelLabel, "info_data", "info_data_credits", "", "", "", false};
    case 35: return {Cell::LabelLabel, "info_keyboard", "info_keyboard_keys", "", "", "", false};
    // The label names the action, not the state, and is worked out on each call, so the row must
    // be fetched again after toggleLogging.
    case 40: return {Cell::LabelLink, "", "", "", "", loggingOn() ? "Deactivate Logging" : "Activate Logging", true};
    case 50: return {Cell::LabelLink, "", "", "", "", "Delete local marks database", true};
    default: return {};
    }
}

bool InfoPageModel::loggingOn() const {
    const Settings* settings = engine_.settings();
    // Without settings, logging counts as off.
    return settings && settings->writeLogFile;
}

void InfoPageModel::toggleLogging() {
    Settings* settings = engine_.settings();
    if (!settings)
        return;
    // The value in memory changes first, and the new value is then the one stored.
    settings->writeLogFile = !settings->writeLogFile;
    engine_.storeLogSetting(settings->writeLogFile);
}

void InfoPageModel::deleteLocalMarks() {
    if (!engine_.settings())
        return;
    const std::string path = engine_.markFilename();
    if (path.empty())
        return;
    // The engine keeps the database open: it is closed around the deletion
    // (with its write-ahead files) and opened afresh, empty, afterwards.
    engine_.withMarksStoreClosed([&] {
        FileUtils::deleteFile(path);
        // These are SQLite's side files: a journal or write-ahead log left behind could be taken
        // for that of the new database with the same name.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            FileUtils::deleteFile(path + suffix);
        engine_.logInfo("app: deleted " + path);
    });
    const std::string favorites = engine_.favoritesFile();
    // The backup is used only when the favorites file is missing, so existing favorites are not
    // overwritten.
    if (favorites.empty() || exists(favorites))
        return;
    const std::string backup = favorites + ".bak";
    if (exists(backup)) {
        engine_.logDebug("app: rename " + favorites);
        FileUtils::moveFile(backup, favorites);
    }
}

std::string InfoPageModel::versionLine(const std::string& shortVersion, const std::string& machine,
                                       const std::string& system) {
    // An empty version shows as "?", so the first line is not blank: "", "M" and "S" give "?" and,
    // on the second line, "M, S".
    return (shortVersion.empty() ? "?" : shortVersion) + "\n" + machine + ", " + system;
}
