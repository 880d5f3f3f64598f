#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class LatestFileWriter;

/// The user's defaults: one JSON object of keyed values kept in a file
/// ("settings.json" under $XDG_CONFIG_HOME/orvanta). Values are numbers,
/// bools, texts and dates (stored as {"date": "YYYY-MM-DDTHH:MM:SSZ"}).
/// Texts are stored as valid UTF-8 (invalid bytes become U+FFFD).
///
/// A change is read back at once and written soon after on a thread of its
/// own, so that a click never waits for the disk; changes made meanwhile
/// are written together. Each write is durable and atomic (a temporary file
/// beside the store, flushed to disk, then renamed over it), so a crash
/// loses at most the last moment's change and leaves either the old or the
/// new file. The changes of one `Batch` go out as one write. What was set is
/// on disk once `synchronize()` returns, and when the store is gone.
///
/// A file that cannot be read as a JSON object is kept as "<name>.corrupt"
/// and the store starts empty; a store that cannot be written keeps its
/// values in memory. Both are reported through `problem()`, which the
/// application shows. UI thread only.
class UserDefaults {
public:
    using Clock = std::chrono::system_clock;
    /// Replaces the file at `path` by `text` (the durable writer; tests count
    /// or fail writes with their own).
    using FileWriter = std::function<bool(const std::string& path, std::string_view text, std::string* error)>;

    /// An empty store that is never written (tests, and a store without a
    /// usable folder).
    UserDefaults();
    /// Loads the file at `path` (an absent file is an empty store).
    explicit UserDefaults(std::string path, FileWriter write = {});
    /// Writes what was set and not yet written.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The changes made while one lives (the settings of one click) are
    /// written as one, when the outermost ends.
    class Batch {
    public:
        explicit Batch(UserDefaults& defaults) : defaults_(defaults) { ++defaults_.batchDepth_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UserDefaults& defaults_;
    };

    bool has(const std::string& key) const;
    /// The value when it is of that kind; integers also read a whole
    /// floating number, doubles also an integer.
    std::optional<long long> integer(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    /// As above, none when the value lies outside min..max: the file may be
    /// hand-edited or damaged, and every number is checked before its use.
    std::optional<long long> integer(const std::string& key, long long min, long long max) const;
    std::optional<double> number(const std::string& key, double min, double max) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<Clock::time_point> date(const std::string& key) const;

    void setInteger(const std::string& key, long long value);
    void setNumber(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    void setText(const std::string& key, const std::string& value);
    void setDate(const std::string& key, Clock::time_point value);
    void remove(const std::string& key);
    /// Stores any JSON value (tests use it to plant a value of a wrong kind).
    void setRaw(const std::string& key, nlohmann::json value);

    /// Writes the file and waits until it is on disk (at the end of the
    /// program, before another program reads it); false (and `problem()`
    /// set) when it cannot.
    bool synchronize();

    const std::string& path() const noexcept { return path_; }
    /// The last load or save problem in words; empty when there was none. A
    /// save's problem is known once its write has run.
    std::string problem() const;

    /// The store's default location: $XDG_CONFIG_HOME/orvanta/settings.json,
    /// with ~/.config when the variable is unset or not absolute.
    static std::string defaultPath();

    static std::string formatDate(Clock::time_point value);
    /// None for a text of another form, and for a date outside the years
    /// 1900 to 2199: far dates overflow the clock's arithmetic (the clock
    /// counts nanoseconds and ends in 2262) and no date of the program lies
    /// there.
    static std::optional<Clock::time_point> parseDate(const std::string& text);

private:
    void load();
    void changed();
    /// Hands the whole store to the writer.
    void submit();

    std::string path_;
    nlohmann::json values_ = nlohmann::json::object();
    std::string loadProblem_;
    std::unique_ptr<LatestFileWriter> writer_;  // none without a path
    std::uint64_t lastTicket_ = 0;
    int batchDepth_ = 0;
    bool batchChanged_ = false;
};
