#pragma once

#include <functional>
#include <string>
#include <vector>

class Settings;

/// What the info page needs of the window and the engine.
class InfoPageEngine {
public:
    virtual ~InfoPageEngine() = default;
    /// The user's settings; none while the panorama is not there.
    virtual Settings* settings() = 0;
    virtual void storeLogSetting(bool writeLogFile) = 0;
    virtual bool debugMode() = 0;
    /// The marks database's path; empty when the engine gives none.
    virtual std::string markFilename() = 0;
    /// Runs `work` while the engine's marks store is closed.
    virtual void withMarksStoreClosed(const std::function<void()>& work) = 0;
    /// The earlier favourites file.
    virtual std::string favoritesFile() = 0;
    virtual void logInfo(const std::string& text) = 0;
    virtual void logDebug(const std::string& text) = 0;
};

/// The info page: the about page (legal note, feedback and review, privacy,
/// credits, links, version, and in debug mode the log-file switch and the
/// deletion of the local marks database) or the offline manual (every hint).
class InfoPageModel {
public:
    enum class Content { Manual = 0, About = 1 };
    enum class Cell { Label, LabelLabel, LabelLink, Feedback, Review, Plain };
    struct Row {
        Cell cell = Cell::Plain;
        std::string titleKey;   ///< localized unless `literal`
        std::string detailsKey;
        std::string icon;
        std::string link;       ///< address of a link row
        std::string button;     ///< button text (literal)
        bool literal = false;   ///< title and button are shown as they stand
    };

    /// The product web site and the credits.
    static constexpr const char* kSiteHost = "www.orvanta.example";
    static constexpr const char* kSupportMail = "support@orvanta.example";
    static constexpr const char* kCredit = "Orvanta developers";
    static constexpr const char* kRightsHolder = "Orvanta developers 2026";

    InfoPageModel(InfoPageEngine& engine, Content content, std::string versionLine);

    Content content() const { return content_; }
    std::string titleKey() const;
    int sections() const;
    int rows(int section) const;
    /// The section's title: a text key for the localized ones, the literal
    /// "Logging"/"Marks", "unknown" beyond them, empty for the manual.
    std::string sectionTitle(int section) const;
    bool sectionTitleLiteral(int section) const;
    /// A row's content; an index outside the page gives a plain row.
    Row row(int section, int index) const;

    /// The 20 hints of the offline manual, in order.
    static const std::vector<std::string>& hintNames();

    /// Flips the log-file setting (takes effect at the next start).
    void toggleLogging();
    bool loggingOn() const;
    /// Deletes the local marks database (debug mode only) while the engine's
    /// store is closed, and restores the earlier favourites file from its
    /// backup when only the backup is left.
    void deleteLocalMarks();

    /// "<short version>\n<machine>, <system>" ("?" without a version).
    static std::string versionLine(const std::string& shortVersion, const std::string& machine,
                                   const std::string& system);

private:
    InfoPageEngine& engine_;
    Content content_;
    std::string versionLine_;
};
