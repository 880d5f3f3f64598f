#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// The application's texts in one language: a JSON object of key to text,
/// one file per language ("<folder>/<code>.json", English complete).
class LocalizedStrings {
public:
    /// Loads the table of the language (a tag such as "de_CH.UTF-8" tries
    /// "de"), English when there is none. Unreadable files give an empty
    /// table (every key then reads as itself).
    static LocalizedStrings load(const std::string& folder, const std::string& language);
    /// The folder of the tables: `resources`/locales where it holds them (an
    /// installed tree), else `sourceTables` (the checkout's data/locales).
    static std::string folder(const std::string& resources, const std::string& sourceTables);
    /// The language the desktop asks for, as a tag (`environmentLanguageTag`:
    /// the engine's rule); "en" for none, C or POSIX.
    static std::string desktopLanguage();

    /// The text of the key, or the key itself when the table has none.
    std::string text(const std::string& key) const;
    /// The text, or `fallback` when the table has none.
    std::string text(const std::string& key, const std::string& fallback) const;
    /// The text (or `fallback`) with its "%@" places filled with `values`
    /// in their order.
    std::string filled(const std::string& key, const std::string& fallback,
                       std::initializer_list<std::string> values) const;
    bool has(const std::string& key) const { return texts_.count(key) != 0; }
    const std::string& language() const { return language_; }

private:
    std::map<std::string, std::string> texts_;
    std::string language_;
};

/// Hands every text the engine shows to the engine's localization table.
class RegisterLocalizations {
public:
    /// The keys in registration order (135 registrations, "export_photo"
    /// twice).
    static const std::vector<std::string_view>& keys();
    /// Registers each key's text (the key itself where the table has none).
    /// The advice for an unreachable content server names where its address
    /// is set: `settingsFile` fills its "%@".
    static void registerAll(
        const LocalizedStrings& strings,
        const std::function<void(const std::string&, const std::string&)>& localization_register,
        const std::string& settingsFile);
};
