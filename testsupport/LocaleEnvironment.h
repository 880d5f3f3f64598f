/*
 * Changes four locale variables of the process environment and puts them back when the object
 * goes. The constructor passes each through set(), which records the old value before it writes
 * the new one. The environment is shared by the whole process, so nested objects must end in
 * reverse order.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Sets the locale variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; null
/// unsets one) for one test and restores them afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                      const char* lang) {
        set("LANGUAGE", language);
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // Copied before the change, which may invalidate getenv's pointer. An empty optional means
        // the variable was unset, as distinct from set to "".
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
