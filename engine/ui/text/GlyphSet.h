#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The characters the label atlas must hold, split into the text font and the
/// icon font. The two maps never share a code point: the icon code points
/// U+E900..U+E90B only ever enter the icon map.
class GlyphSet {
public:
    using Map = absl::flat_hash_map<std::uint32_t, std::string>;

    static constexpr std::uint32_t kFirstIcon = 0xe900;
    static constexpr std::uint32_t kLastIcon = 0xe90b;
    /// More characters than this and the set is rebuilt from the defaults.
    static constexpr std::size_t kMaxCharacters = 1024;

    explicit GlyphSet(bool withDefaults = false);

    /// Empties the text map (the icon map stays); with defaults, adds the
    /// default characters and the icon code points.
    void reset(bool withDefaults);
    /// Adds every character of the text; true when at least one was new.
    bool addText(std::string_view text);
    /// Adds one code point to the text map; false for 0 or when present.
    bool addCodepoint(std::uint32_t codepoint);
    bool addIconCodepoint(std::uint32_t codepoint);
    void addIconCodepoints();
    /// Characters of the text the text map lacks (duplicates counted each time).
    int countMissing(std::string_view text) const;
    /// The UTF-8 of all members of the text map, in map order.
    std::string allText() const;
    /// "std: <text count>, icomoon: <icon count>".
    std::string debugText() const;

    const Map& text() const noexcept { return text_; }
    const Map& icons() const noexcept { return icons_; }
    std::size_t textCount() const noexcept { return text_.size(); }
    std::size_t iconCount() const noexcept { return icons_.size(); }

    static bool isIcon(std::uint32_t cp) noexcept { return cp >= kFirstIcon && cp <= kLastIcon; }

private:
    Map text_;
    Map icons_;
};
