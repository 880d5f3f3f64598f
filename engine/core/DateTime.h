#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

/// An instant of the system clock, in microseconds since 1970-01-01 00:00:00
/// UTC. Used for file dates, photo capture dates and the timestamps the engine
/// writes into its databases. Handed around as a shared pointer, where an
/// empty pointer means "no date". All calendar fields are UTC.
class DateTime final {
public:
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

    struct YearMonthDay {
        int year = 1970;
        unsigned month = 1;
        unsigned day = 1;
        friend bool operator==(const YearMonthDay&, const YearMonthDay&) = default;
    };

    explicit DateTime(TimePoint time) noexcept : time_(time) {}

    static DateTime now();

    /// "%d-%m-%Y %H:%M:%S" of the instant floored to whole seconds. This is
    /// the timestamp layout stored in the databases and read back by
    /// `fromString`, so it must not change.
    std::string toString() const;
    /// "%FT%TZ" of the instant floored to whole seconds.
    std::string toIsoString() const;

    /// Parsers of the three layouts the engine meets; empty when the text does
    /// not hold a valid date and time in that layout.
    static std::shared_ptr<DateTime> fromString(const std::string& text);
    static std::shared_ptr<DateTime> fromIsoString(const std::string& text);
    static std::shared_ptr<DateTime> fromExifString(const std::string& text);

    /// The civil date of the day that contains the instant (floored, also
    /// before 1970).
    YearMonthDay yearMonthDay() const;
    /// True on 1970-01-01: callers treat such a date as unset.
    bool isEpochDay() const;

    TimePoint time() const noexcept { return time_; }
    std::int64_t microseconds() const noexcept { return time_.time_since_epoch().count(); }

    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    TimePoint time_;
};

/// The device's current offset from UTC in whole hours (truncated toward
/// zero), as "UTC +2h" or "UTC -5h". Half-hour zones lose the half hour.
std::string utcOffsetText();

/// An offset given in hours, written the same way ("UTC +5h" for +5:45).
std::string utcOffsetText(double hours);

/// The same offset as "+2h" or "-5h"; the sign is that of the full offset, so
/// a zone 30 minutes behind UTC gives "-0h".
std::string shortUtcOffsetText();

/// The local zone's current offset from UTC in seconds.
long localUtcOffsetSeconds();
