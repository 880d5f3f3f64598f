#include "core/DateTime.h"

#include <date/date.h>

#include <ctime>
#include <sstream>

namespace {

std::string format(const char* pattern, DateTime::TimePoint time) {
    return date::format(pattern, date::floor<std::chrono::seconds>(time));
}

std::shared_ptr<DateTime> parse(const char* pattern, const std::string& text) {
    std::istringstream in(text);
    DateTime::TimePoint time;
    in >> date::parse(pattern, time);
    if (in.fail()) {
        return nullptr;
    }
    return std::make_shared<DateTime>(time);
}

}  // namespace

DateTime DateTime::now() {
    return DateTime(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::string DateTime::toString() const {
    return format("%d-%m-%Y %H:%M:%S", time_);
}

std::string DateTime::toIsoString() const {
    return format("%FT%TZ", time_);
}

std::shared_ptr<DateTime> DateTime::fromString(const std::string& text) {
    return parse("%d-%m-%Y %H:%M:%S", text);
}

std::shared_ptr<DateTime> DateTime::fromIsoString(const std::string& text) {
    return parse("%FT%TZ", text);
}

std::shared_ptr<DateTime> DateTime::fromExifString(const std::string& text) {
    return parse("%Y:%m:%d %H:%M:%S", text);
}

DateTime::YearMonthDay DateTime::yearMonthDay() const {
    const date::year_month_day ymd{date::floor<date::days>(time_)};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
            static_cast<unsigned>(ymd.day())};
}

bool DateTime::isEpochDay() const {
    return yearMonthDay() == YearMonthDay{1970, 1, 1};
}

long localUtcOffsetSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return local.tm_gmtoff;
}

std::string utcOffsetText() {
    const long hours = localUtcOffsetSeconds() / 3600;
    return std::string("UTC ") + (hours >= 0 ? "+" : "") + std::to_string(hours) + "h";
}

std::string shortUtcOffsetText() {
    const long offset = localUtcOffsetSeconds();
    const long hours = offset / 3600;
    return std::string(offset >= 0 ? "+" : "-") + std::to_string(hours < 0 ? -hours : hours) + "h";
}
