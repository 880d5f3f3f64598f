/*
 * Loads one language's texts from a JSON file and hands them to a registration callback. The path
 * runs from a language tag to a short code, to a table file, and to English when that file does
 * not load. Lookups then fall back to a text given by the caller, so a missing key or table never
 * stops registration. registerAll walks the fixed key list and passes on one text per entry,
 * filling a value into just one of them.
 */
#include "shell/RegisterLocalizations.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

#include "base/PreferredLanguage.h"

namespace fs = std::filesystem;

namespace {

// Adds the file's entries to `texts` and touches the map only after the whole file has parsed as
// an object, so a false answer leaves it as it was. A file that cannot be opened fails silently
// here, since a language without a table is an ordinary case; a malformed one is logged.
bool readTable(const fs::path& file, std::map<std::string, std::string>& texts) {
    std::ifstream in(file);
    if (!in)
        return false;
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test catches.
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    if (table.is_discarded() || !table.is_object()) {
        spdlog::error("app: the text table {} is not a JSON object", file.string());
        return false;
    }
    // Entries that are not strings are skipped, and such keys then count as missing.
    for (const auto& [key, value] : table.items())
        if (value.is_string())
            texts[key] = value.get<std::string>();
    return true;
}

}  // namespace

std::string LocalizedStrings::desktopLanguage() {
    return environmentLanguageTag();
}

std::string LocalizedStrings::folder(const std::string& resources,
                                     const std::string& sourceTables) {
    // The error_code overload keeps an unreadable path from throwing; it counts as not found.
    // en.json is the probe because load needs it as the last resort.
    std::error_code error;
    if (fs::exists(fs::path(resources) / "locales" / "en.json", error))
        return (fs::path(resources) / "locales").string();
    return sourceTables;
}

LocalizedStrings LocalizedStrings::load(const std::string& folder, const std::string& language) {
    LocalizedStrings strings;
    // Cuts the tag at its first separator: "pt-BR" gives "pt" and "de_CH.UTF-8" gives "de".
    // Without a separator the whole tag is kept.
    std::string code = language.substr(0, language.find_first_of("_.@-"));
    // Only plain language codes name a file: nothing from the environment
    // reaches the path otherwise.
    bool plain = !code.empty() && code.size() <= 3;
    // "C" fails here on its capital letter, while "POSIX" is already too long and an empty tag has
    // no code; they all end up with English.
    for (char c : code)
        plain = plain && c >= 'a' && c <= 'z';
    // "en" skips this branch because the fallback below loads the same file.
    if (plain && code != "en" && readTable(fs::path(folder) / (code + ".json"), strings.texts_)) {
        // Tables are not merged: a key missing from this one gives the caller's fallback, not the
        // English text.
        strings.language_ = code;
        return strings;
    }
    strings.texts_.clear();
    // When this fails too, language_ stays empty along with the table.
    if (readTable(fs::path(folder) / "en.json", strings.texts_))
        strings.language_ = "en";
    else
        spdlog::error("app: no text table in {}", folder);
    return strings;
}

std::string LocalizedStrings::text(const std::string& key) const { return text(key, key); }

std::string LocalizedStrings::text(const std::string& key, const std::string& fallback) const {
    const auto it = texts_.find(key);
    // Only a missing key takes the fallback; an entry with an empty text is returned empty.
    return it == texts_.end() ? fallback : it->second;
}

std::string LocalizedStrings::filled(const std::string& key, const std::string& fallback,
                                     std::initializer_list<std::string> values) const {
    std::string result = text(key, fallback);
    // Each "%@" takes the next value; a value's own "%@" stays as it is.
    std::size_t from = 0;
    for (const std::string& value : values) {
        // Values beyond the last "%@" are dropped, and places beyond the last value stay in the
        // text.
        const auto at = result.find("%@", from);
        if (at == std::string::npos)
            break;
        result.replace(at, 2, value);
        // Continues behind the inserted value. With "%@ of %@" and the values "5" and "10", the
        // first round gives "5 of %@" and from = 1, the second finds the place at 5 and gives "5
        // of 10".
        from = at + value.size();
    }
    return result;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The views point at string literals and need no owner.
const std::vector<std::string_view>& RegisterLocalizations::keys() {
    static const std::vector<std::string_view> list = {
        "viewpoint", "no_internet_connection", "retrieving_location_data", "download_installdata",
        "download_data", "download_data_preparation", "download_data_arg", "download_askcancel",
        "download_datacancel", "download_activity_title", "download_activity_datauptodate",
        "download_activity_downloadnewdata_question", "download_activity_downloadmoredata_question",
        "download_activity_download_files_question", "download_activity_downloading_failed",
        "download_activity_downloading_failed_freedisk", "download_updatetotilessucceededtitle",
        "download_updatetotilessucceeded", "elevation_above_ground",
        "camera_mode", "export_photo", "gps_error", "app_intro_title", "app_intro_text",
        "app_hints_photo_taken", "app_hints_drag_here_overlay", "app_hints_press_move_to_adjust",
        "app_hints_photo_import_noheading", "app_hints_compass_activate_title",
        "app_hints_compass_activate_text", "app_hints_compass_deactivate_title",
        "app_hints_compass_deactivate_text", "app_hints_no_compass_title",
        "app_hints_no_compass_text", "app_hints_cameraadjustment_title",
        "app_hints_dragmovezoom_here", "app_hints_phonecover_text", "app_hints_orientationlock",
        "app_hints_snapshot_title", "compass_calibration_title", "compass_calibration_text",
        "ok", "cancel", "close", "yes", "no", "back", "next", "finished", "later", "error",
        "warning", "please_wait", "mark", "name",
        "astro_date", "astro_time", "astro_now", "astro_sun", "astro_moon", "coordinates",
        "online_references", "online_references_failed", "visibilityrange", "minimalelevation",
        "compasscorrection", "camerafov", "holdstill", "photo_editor", "export_photo",
        "export_options", "export_option_labels", "export_option_contours",
        "export_option_silhouettes", "export_option_photo", "export_option_viewpoint",
        "export_option_format", "export_option_imageformat",
        "mark_filter", "mark_filterby", "mark_nofilter",
        "mark_group_favorite", "mark_group_star", "mark_group_bookmark", "mark_group_home",
        "save", "share", "copied_clipboard", "saved_in_gallery", "mylocation", "fly", "reset",
        "month_0", "month_1", "month_2", "month_3", "month_4", "month_5", "month_6", "month_7",
        "month_8", "month_9", "month_10", "month_11",
        "month_shrt_0", "month_shrt_1", "month_shrt_2", "month_shrt_3", "month_shrt_4",
        "month_shrt_5", "month_shrt_6", "month_shrt_7", "month_shrt_8", "month_shrt_9",
        "month_shrt_10", "month_shrt_11", "compass_calibration_close",
        "registeredstringscharset",
        "download_nodata_here", "download_noelevation_here", "download_size_unknown", "download_activity_dataupdated",
        "download_failed_title", "download_failed_unreachable", "download_failed_notfound",
        "download_failed_notready", "download_failed_timeout", "download_failed_other", "retry",
        "download_failed_store",
        "nolabels_noelevation", "nolabels_nopeakdata", "nolabels_nonevisible", "nolabels_turn",
        "download_activity_nothinginstalled"};
    return list;
}

void RegisterLocalizations::registerAll(
    const LocalizedStrings& strings,
    const std::function<void(const std::string&, const std::string&)>& localization_register,
    const std::string& settingsFile) {
    for (std::string_view key : keys()) {
        // The callback takes a std::string, so each view is copied into one. The key doubles as
        // the fallback text.
        const std::string name(key);
        // Only this text is filled here; a "%@" in another text reaches the callback unchanged.
        if (name == "download_failed_unreachable")
            localization_register(name, strings.filled(name, name, {settingsFile}));
        else
            localization_register(name, strings.text(name));
    }
}
