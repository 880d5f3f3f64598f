/*
 * Holds the settings as one JSON object in memory and hands its full text to a background writer
 * after changes. Setters alter the object and then call changed(), which submits at once or,
 * inside a batch, only marks the store until the outermost batch ends. The typed getters read
 * memory alone and give none for an absent key or a value of the wrong kind. Each submission
 * yields a ticket, and synchronize() waits for the latest one.
 */
#include "shell/UserDefaults.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/DurableFile.h"
#include "base/Utf8Text.h"
#include "shell/LatestFileWriter.h"
#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(std::string path, FileWriter write) : path_(std::move(path)) {
    // Loading submits nothing, so an absent file is not created until a change or synchronize().
    load();
    if (path_.empty())
        return;
    if (!write)
        write = [](const std::string& file, std::string_view text, std::string* error) {
            return writeFileDurably(file, text, error, {.ownerOnly = true, .createFolders = true});
        };
    // The callback captures only the write function, not the store, so it shares no state with the
    // UI thread. It needs a non-null error pointer, which it reads after a failure.
    writer_ = std::make_unique<LatestFileWriter>(
        path_, [write = std::move(write)](const std::string& file, std::string_view text, std::string* error) {
            const bool written = write(file, text, error);
            if (!written)
                spdlog::error("settings: the settings cannot be saved ({})", *error);
            return written;
        });
}

// Defined here because the unique_ptr needs the complete LatestFileWriter to delete it; the header
// only declares that class.
UserDefaults::~UserDefaults() = default;

UserDefaults::Batch::~Batch() {
    // Only the batch that brings the depth back to 0 submits. With two nested batches the inner
    // end takes it from 2 to 1 and writes nothing, the outer one from 1 to 0 and writes once. A
    // batch without changes writes nothing. The store must outlive its batches, which hold a
    // reference to it.
    if (--defaults_.batchDepth_ == 0 && defaults_.batchChanged_) {
        defaults_.batchChanged_ = false;
        defaults_.submit();
    }
}

std::string UserDefaults::defaultPath() {
    return (fs::path(XdgDirectories::configHome()) / "orvanta" / "settings.json").string();
}

void UserDefaults::load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno != ENOENT && fs::exists(path_)) {
            loadProblem_ = "cannot read " + path_ + ": " + std::strerror(errno);
            spdlog::error("settings: {}", loadProblem_);
        }
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The false argument makes a syntax error come back as a discarded value instead of an
    // exception. Valid JSON that is no object, such as [1, 2], is turned away too, because values
    // are stored by key.
    nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Keep the unreadable file for the user and start from the defaults; the
    // next change writes a fresh store.
    const std::string kept = path_ + ".corrupt";
    // With the error code a failed rename does not throw; the message then just leaves out where
    // the file was kept. A successful one replaces an earlier file of that name.
    std::error_code error;
    fs::rename(path_, kept, error);
    loadProblem_ = "the settings file " + path_ + " could not be read" +
                   (error ? std::string() : "; it was kept as " + kept) +
                   "; the defaults are used";
    spdlog::error("settings: {}", loadProblem_);
}

bool UserDefaults::has(const std::string& key) const { return values_.contains(key); }

std::optional<long long> UserDefaults::integer(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    // Must come before the signed test, which is also true for unsigned values:
    // 9223372036854775807 is returned, while one more would not fit and gives none.
    if (it->is_number_unsigned())
        return it->get<unsigned long long>() <= static_cast<unsigned long long>(INT64_MAX)
                   ? std::optional<long long>(it->get<long long>())
                   : std::nullopt;
    if (it->is_number_integer())
        return it->get<long long>();
    if (it->is_number_float()) {
        // Converting a double outside the range of long long is undefined, so the limits stay just
        // inside it; NaN fails both comparisons. A fraction is cut toward zero: 2.7 reads as 2.
        const double value = it->get<double>();
        if (value >= -9.2e18 && value <= 9.2e18)
            return static_cast<long long>(value);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<long long> UserDefaults::integer(const std::string& key, long long min,
                                               long long max) const {
    const auto value = integer(key);
    // Both limits are allowed values: with 0..10, 10 is returned and 11 is logged and dropped.
    if (value && (*value < min || *value > max)) {
        spdlog::warn("settings: {} of {} ignored (outside {}..{})", key, *value, min, max);
        return std::nullopt;
    }
    return value;
}

std::optional<double> UserDefaults::number(const std::string& key, double min,
                                           double max) const {
    const auto value = number(key);
    // Written as a negated "inside" test so that NaN, for which every comparison is false, is
    // refused as well.
    if (value && !(*value >= min && *value <= max)) {
        spdlog::warn("settings: {} of {} ignored (outside {}..{})", key, *value, min, max);
        return std::nullopt;
    }
    return value;
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>();
    // A number also serves as a bool: 0 is false, any other value is true.
    if (it->is_number())
        return it->get<double>() != 0.0;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::text(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<UserDefaults::Clock::time_point> UserDefaults::date(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !it->is_object())
        return std::nullopt;
    const auto inner = it->find("date");
    if (inner == it->end() || !inner->is_string())
        return std::nullopt;
    return parseDate(inner->get<std::string>());
}

void UserDefaults::setInteger(const std::string& key, long long value) {
    values_[key] = value;
    changed();
}
void UserDefaults::setNumber(const std::string& key, double value) {
    values_[key] = value;
    changed();
}
void UserDefaults::setBool(const std::string& key, bool value) {
    values_[key] = value;
    changed();
}
void UserDefaults::setText(const std::string& key, const std::string& value) {
    // Cleaned before it is stored, so text() returns at once what a later start would read from
    // the file.
    values_[key] = validUnicodeText(value);
    changed();
}
void UserDefaults::setDate(const std::string& key, Clock::time_point value) {
    // Only whole seconds are kept, so date() may return slightly less than what was set, even
    // before a restart.
    values_[key] = nlohmann::json{{"date", formatDate(value)}};
    changed();
}
void UserDefaults::setRaw(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    changed();
}
void UserDefaults::remove(const std::string& key) {
    // Removing an absent key is harmless but still counts as a change.
    values_.erase(key);
    changed();
}

void UserDefaults::changed() {
    if (batchDepth_ > 0)
        batchChanged_ = true;
    else
        submit();
}

void UserDefaults::submit() {
    // The text is made here, on the caller's thread, so the writer never reads values_ while a
    // setter alters it. Each submission holds the whole store, so the newest one covers those
    // before it.
    if (writer_)
        lastTicket_ = writer_->submit(jsonText(values_, 2) + "\n");
}

bool UserDefaults::synchronize() {
    if (!writer_)
        return true;
    // Handed over already unless nothing was, or the last write failed (a
    // folder made writable since gets it now).
    if (lastTicket_ == 0 || batchChanged_ || !writer_->status().error.empty()) {
        // Cleared because this submission already carries the open batch's changes; otherwise the
        // batch would write them again at its end.
        batchChanged_ = false;
        submit();
    }
    return writer_->waitFor(lastTicket_);
}

std::string UserDefaults::problem() const {
    // A current save error outranks the load problem, since it means that new changes are being
    // lost.
    const LatestFileWriter::Status status = writer_ ? writer_->status() : LatestFileWriter::Status{};
    if (!status.error.empty())
        return "the settings cannot be saved (" + status.error + "); changes last until the program ends";
    // A read problem is told until a save has failed; a later save that
    // succeeds ends the telling.
    return status.failedOnce ? std::string() : loadProblem_;
}

std::string UserDefaults::formatDate(Clock::time_point value) {
    const std::time_t seconds = Clock::to_time_t(value);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::optional<UserDefaults::Clock::time_point> UserDefaults::parseDate(const std::string& text) {
    std::tm utc{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    // strptime returns null on a mismatch, otherwise the place where it stopped; anything left
    // after the "Z" is refused.
    if (!end || *end != '\0')
        return std::nullopt;
    // 1900-01-01T00:00:00Z up to (not including) 2200-01-01T00:00:00Z.
    constexpr std::time_t kEarliest = -2208988800, kEnd = 7258118400;
    // timegm reads the fields as UTC whatever the local time zone, matching gmtime_r in
    // formatDate. The range is checked on plain seconds, before the conversion to the clock's
    // finer unit.
    const std::time_t seconds = timegm(&utc);
    if (seconds < kEarliest || seconds >= kEnd)
        return std::nullopt;
    return Clock::from_time_t(seconds);
}
