#pragma once

#include <nlohmann/json.hpp>

#include <string>

/// One small JSON document of settings that the engine itself persists (the
/// developer settings, the POI metadata settings), loaded from and saved to
/// a file under the document directory.
///
/// The getters fall back to the default when the document is not an object or
/// lacks the key; a value of another type raises the JSON library's type
/// error, which callers treat as a malformed file.
class JsonSettingsFile {
public:
    JsonSettingsFile() = default;

    /// Replaces the document with the file's JSON (strict: no comments).
    /// False, and the document kept, when the path is empty or relative, the
    /// file cannot be opened or does not parse.
    bool load(const std::string& path);

    /// Writes the document compactly on one line followed by a newline,
    /// creating or truncating the file. False when the path is empty or
    /// relative, the file cannot be opened or the write fails.
    bool save(const std::string& path) const;

    bool getBool(const std::string& key, bool defaultValue) const;
    float getFloat(const std::string& key, float defaultValue) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;

    /// document[key] = value; a null document becomes an object, any other
    /// non-object raises the JSON library's type error.
    void setBool(const std::string& key, bool value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);

    /// Erases the key when the document is an object holding it.
    void remove(const std::string& key);

    const nlohmann::json& document() const noexcept { return document_; }

private:
    const nlohmann::json* find(const std::string& key) const;

    nlohmann::json document_;
};
