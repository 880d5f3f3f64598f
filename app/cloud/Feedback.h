#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// A mail as the mail program gets it.
struct MailMessage {
    struct Attachment {
        std::string fileName;
        std::string mimeType;
        std::string data;
        std::filesystem::path source;  // the file it was read from
    };
    std::vector<std::string> to;
    std::string subject;
    std::string body;  // plain text
    std::vector<Attachment> attachments;

    /// The message in RFC 5322 form (MIME, multipart when it has an
    /// attachment), ready to be saved as an .eml draft.
    std::string toRfc5322(const std::string& date) const;
};

/// What a share offers on this system: the text and links (to copy), or a
/// file (to save elsewhere or show in its folder).
struct ShareRequest {
    std::string subject;
    std::string text;
    std::vector<std::string> urls;
    std::optional<std::filesystem::path> file;
};

/// The outgoing messages: the feedback mail (with the log attached when the
/// user keeps one), the debug mail, and the shares of a viewpoint and of a
/// text file.
class Feedback {
public:
    /// What the mails say about the machine.
    struct Device {
        std::string model;       // e.g. the DMI product name
        std::string osVersion;   // e.g. the distribution's name and version
        std::optional<std::string> version;  // the application's version
        static Device current(std::optional<std::string> version);
    };

    static constexpr const char* kSupportAddress = "support@orvanta.example";

    static std::string separatorBlock();
    static std::string feedbackMailBody(const std::string& text, const Device& device);
    static std::string debugMailBody(const std::string& status, const Device& device);
    /// `logFile` is attached as "application.log" when `attachLog` is set and
    /// the file can be read.
    static MailMessage composeFeedbackMail(const std::string& text, bool attachLog,
                                           const std::filesystem::path& logFile, const Device& device);
    static MailMessage composeDebugMail(const std::string& status, const Device& device);
    /// The text that names the current viewpoint in the feedback mail: the
    /// label "viewpoint", ": ", a line break, the web link, a line break,
    /// the application link.
    static std::string viewpointMailText(const std::string& webLink, const std::string& appLink);
    /// The feedback mail about the current viewpoint: its links below the
    /// device lines, the user's own text above the separator, where a mail
    /// program puts the cursor.
    static MailMessage composeViewpointMail(const std::string& userText, const std::string& webLink,
                                            const std::string& appLink, bool attachLog,
                                            const std::filesystem::path& logFile, const Device& device);

    /// Whether a mail program can be started ("xdg-email" on the PATH).
    static bool canSendMail();
    /// Hands the mail to the mail program (xdg-email, argv, no shell).
    static bool openInMailProgram(const MailMessage& mail);
    /// Saves the mail as an .eml draft; false when it cannot be written.
    static bool saveEml(const MailMessage& mail, const std::filesystem::path& path, const std::string& date);

    /// None when a link cannot be made into a URL.
    static std::optional<ShareRequest> shareViewpoint(const std::string& title, const std::string& coordinates,
                                                      const std::string& webLink, const std::string& appLink);
    /// Writes the text (atomically) and shares the file; none, and nothing
    /// shared, when the file cannot be written.
    static std::optional<ShareRequest> shareTextFile(const std::string& text, const std::filesystem::path& file);
};
