#include "core/JsonSettingsFile.h"

#include <fstream>

#include "base/DurableFile.h"
#include "base/Utf8Text.h"

namespace {

bool usable(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

bool JsonSettingsFile::load(const std::string& path) {
    if (!usable(path)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    try {
        nlohmann::json parsed = nlohmann::json::parse(in, nullptr, true, false);
        document_ = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        // Parse and type errors of the JSON library, and read errors of the
        // stream (a directory opens but cannot be read).
        return false;
    }
}

bool JsonSettingsFile::save(const std::string& path) const {
    if (!usable(path)) {
        return false;
    }
    // A failed write or a crash leaves the old settings, never a cut-off
    // file; only a regular file is replaced (a directory or a device stays).
    return writeFileDurably(path, jsonText(document_) + "\n");
}

const nlohmann::json* JsonSettingsFile::find(const std::string& key) const {
    if (!document_.is_object()) {
        return nullptr;
    }
    const auto it = document_.find(key);
    return it == document_.end() ? nullptr : &*it;
}

bool JsonSettingsFile::getBool(const std::string& key, bool defaultValue) const {
    const nlohmann::json* value = find(key);
    return value ? value->get<bool>() : defaultValue;
}

float JsonSettingsFile::getFloat(const std::string& key, float defaultValue) const {
    const nlohmann::json* value = find(key);
    return value ? value->get<float>() : defaultValue;
}

std::string JsonSettingsFile::getString(const std::string& key,
                                        const std::string& defaultValue) const {
    const nlohmann::json* value = find(key);
    return value ? value->get<std::string>() : defaultValue;
}

void JsonSettingsFile::setBool(const std::string& key, bool value) {
    document_[key] = value;
}

void JsonSettingsFile::setFloat(const std::string& key, float value) {
    document_[key] = static_cast<double>(value);
}

void JsonSettingsFile::setString(const std::string& key, const std::string& value) {
    document_[key] = value;
}

void JsonSettingsFile::remove(const std::string& key) {
    if (document_.is_object()) {
        document_.erase(key);
    }
}
