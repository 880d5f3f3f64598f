#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Result of a name or value lookup in a reflective enum: whether it was
/// found and the entry's index in declaration order.
struct ReflectiveEnumLookup {
    bool found = false;
    std::size_t index = 0;
};

/// The name table of one reflective enum, built from its declaration text
/// ("None = 0, OrvantaOvt = 1, ..."): entries in declaration order, each a name
/// optionally followed by " = value"; an entry without a value takes the
/// previous value plus one (the first 0). Built once, read-only afterwards.
class ReflectiveEnumTable {
public:
    ReflectiveEnumTable(std::string_view enumName, std::string_view declaration);

    std::string_view enumName() const noexcept { return enumName_; }
    std::size_t size() const noexcept { return values_.size(); }
    int valueAt(std::size_t index) const { return values_.at(index); }
    const char* nameAt(std::size_t index) const { return names_.at(index).c_str(); }
    const std::vector<int>& values() const noexcept { return values_; }

    /// Name of the first entry with the value; null when none has it.
    const char* nameOf(int value) const noexcept;
    /// Entry whose whole name equals the text, ignoring ASCII letter case only.
    ReflectiveEnumLookup findNoCase(std::string_view text) const noexcept;
    /// Index of the first entry with the value.
    ReflectiveEnumLookup indexOf(int value) const noexcept;

private:
    std::string enumName_;
    std::vector<std::string> names_;
    std::vector<std::string> entries_;
    std::vector<int> values_;
};

/// Declares a reflective enum: a small value class around an unscoped enum
/// whose entries can be turned into names and looked up by name.
///
///   ORVANTA_REFLECTIVE_ENUM(MapTileSource, None = 0, OrvantaOvt = 1)
///   MapTileSource::_to_string(1)                  -> "OrvantaOvt"
///   MapTileSource::_from_string_nocase("ORVANTAOVT") -> MapTileSource::OrvantaOvt
///
/// Entry values must be integer literals (they are read back from the text).
#define ORVANTA_REFLECTIVE_ENUM(Name, ...)                                                   \
    class Name {                                                                             \
    public:                                                                                  \
        enum _enumerated : int { __VA_ARGS__ };                                              \
        constexpr Name() noexcept : value_(static_cast<_enumerated>(0)) {}                   \
        constexpr Name(_enumerated value) noexcept : value_(value) {}                        \
        constexpr operator _enumerated() const noexcept { return value_; }                   \
        constexpr int _to_integral() const noexcept { return value_; }                       \
        static constexpr Name _from_integral_unchecked(int value) noexcept {                 \
            return Name(static_cast<_enumerated>(value));                                    \
        }                                                                                    \
        const char* _to_string() const noexcept { return _table().nameOf(value_); }          \
        static const char* _to_string(int value) noexcept { return _table().nameOf(value); } \
        static Name _from_string_nocase(std::string_view text) {                             \
            const ReflectiveEnumLookup found = _table().findNoCase(text);                    \
            if (!found.found) {                                                              \
                throw std::runtime_error(#Name "::_from_string_nocase: invalid argument");   \
            }                                                                                \
            return _from_integral_unchecked(_table().valueAt(found.index));                  \
        }                                                                                    \
        static ReflectiveEnumLookup _from_string_nocase_nothrow(std::string_view text) {     \
            return _table().findNoCase(text);                                                \
        }                                                                                    \
        static ReflectiveEnumLookup _index_of(int value) noexcept {                          \
            return _table().indexOf(value);                                                  \
        }                                                                                    \
        static std::size_t _size() noexcept { return _table().size(); }                      \
        static constexpr const char* _name() noexcept { return #Name; }                      \
        static const ReflectiveEnumTable& _table() {                                         \
            static const ReflectiveEnumTable table(#Name, #__VA_ARGS__);                     \
            return table;                                                                    \
        }                                                                                    \
                                                                                             \
    private:                                                                                 \
        _enumerated value_;                                                                  \
    }
