/*
 * Composes the outgoing mails and shares and hands mails to the system. The compose functions
 * build a MailMessage from translated texts and device lines; it then goes to xdg-email as
 * arguments, or through toRfc5322 into a draft file. The two routes carry attachments differently:
 * the mail program gets the source path, the draft gets the data itself. No state is kept between
 * calls.
 */
#include "cloud/Feedback.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/DurableFile.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudText.h"
#include "shell/ProcessStarter.h"

namespace {

// Returns at most `limit` bytes, or an empty string when the file cannot be opened. The buffer is
// cut to gcount, so a shorter file leaves no zero bytes at the end, and the line break that ends a
// sysfs value is trimmed.
std::string readSmallFile(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Turns each 3 bytes into 4 characters, padding a short last group with '='. A lone "M" (77) gives
// n = 0x4D0000, whose top two groups of six bits are 19 and 16, so the result is "TQ==".
std::string base64(const std::string& data, bool wrap) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const uint32_t n = (static_cast<uint8_t>(data[i]) << 16) |
                           (i + 1 < data.size() ? static_cast<uint8_t>(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? static_cast<uint8_t>(data[i + 2]) : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? alphabet[n & 63] : '=';
        column += 4;
        // 19 groups of 4 fill a line of 76 characters, the longest MIME allows. The check after
        // the loop ends a last, shorter line, so wrapped output that is not empty always closes
        // with a line break.
        if (wrap && column >= 76) {
            out += "\r\n";
            column = 0;
        }
    }
    if (wrap && column > 0) {
        out += "\r\n";
    }
    return out;
}

// Line breaks count as not plain, so headerText encodes a subject that has one instead of letting
// it end the header line early.
bool isAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n') {
            return false;
        }
    }
    return true;
}

/// A header value: as it is when plain ASCII, else an RFC 2047 word.
std::string headerText(const std::string& text) {
    return isAscii(text) ? text : "=?UTF-8?B?" + base64(text, false) + "?=";
}

// Checks the form only: a scheme that starts with a letter, a colon, at least one character after
// it, and no spaces or control characters. "geo:1" passes; "a:" fails because nothing follows the
// colon.
bool isUrl(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return colon + 1 < text.size();
}

// Returns the first match in PATH order. An empty entry is skipped, and two usual directories
// stand in when PATH is not set.
std::optional<std::filesystem::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const auto candidate = std::filesystem::path(dir) / program;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

// Each value has a fallback, so the device line keeps its form: "unknown" for the model, and the
// kernel release when os-release names no system.
Feedback::Device Feedback::Device::current(std::optional<std::string> version) {
    Device device;
    device.model = readSmallFile("/sys/class/dmi/id/product_name", 128);
    if (device.model.empty()) {
        device.model = "unknown";
    }
    std::ifstream release("/etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            device.osVersion = line.substr(12);
            // The key and its '=' take 12 characters. A value that starts with a quote loses its
            // first and last character, so "Name 1" in quotes becomes Name 1.
            if (device.osVersion.size() >= 2 && device.osVersion.front() == '"') {
                device.osVersion = device.osVersion.substr(1, device.osVersion.size() - 2);
            }
        }
    }
    if (device.osVersion.empty()) {
        utsname name {};
        if (uname(&name) == 0) {
            device.osVersion = name.release;
        }
    }
    device.version = std::move(version);
    return device;
}

std::string Feedback::separatorBlock() {
    return std::string(6, '\n') + std::string(29, '-') + "\n";
}

namespace {

std::string deviceLines(const Feedback::Device& device) {
    std::string lines = "Linux: " + device.model + ", " + device.osVersion + "\n";
    if (device.version && !device.version->empty()) {
        lines += "Version: " + *device.version + "\n";
    }
    return lines;
}

}  // namespace

// The empty lines of the separator come first, leaving room to write above the device lines. The
// debug mail puts its status there instead.
std::string Feedback::feedbackMailBody(const std::string& text, const Device& device) {
    return separatorBlock() + deviceLines(device) + text + "\n";
}

std::string Feedback::debugMailBody(const std::string& status, const Device& device) {
    return status + "\n" + separatorBlock() + deviceLines(device);
}

MailMessage Feedback::composeFeedbackMail(const std::string& text, bool attachLog, const std::filesystem::path& logFile,
                                          const Device& device) {
    MailMessage mail;
    mail.to = {kSupportAddress};
    mail.subject = cloudText("feedback_email_subject");
    mail.body = feedbackMailBody(text, device);
    if (attachLog) {
        std::ifstream in(logFile, std::ios::binary);
        if (in) {
            std::ostringstream data;
            data << in.rdbuf();
            // Only a read error keeps the log out. An empty log is still attached, since it sets
            // no error on the input stream.
            if (!in.bad()) {
                mail.attachments.push_back({"application.log", "text/txt", data.str(), logFile});
            }
        }
    }
    return mail;
}

MailMessage Feedback::composeDebugMail(const std::string& status, const Device& device) {
    MailMessage mail;
    mail.to = {kSupportAddress};
    mail.subject = "Orvanta Debug";
    mail.body = debugMailBody(status, device);
    return mail;
}

std::string Feedback::viewpointMailText(const std::string& webLink, const std::string& appLink) {
    return cloudText("viewpoint") + ": \n" + webLink + "\n" + appLink;
}

MailMessage Feedback::composeViewpointMail(const std::string& userText, const std::string& webLink,
                                           const std::string& appLink, bool attachLog,
                                           const std::filesystem::path& logFile, const Device& device) {
    MailMessage mail = composeFeedbackMail(viewpointMailText(webLink, appLink), attachLog, logFile, device);
    // The body starts with the separator's empty lines, so inserting at 0 puts the user's text
    // above them and leaves the links below the device lines.
    mail.body.insert(0, userText);
    return mail;
}

std::string MailMessage::toRfc5322(const std::string& date) const {
    std::string to_;
    for (const auto& address : to) {
        to_ += (to_.empty() ? "" : ", ") + address;
    }
    std::string out;
    out += "Date: " + date + "\r\n";
    out += "To: " + to_ + "\r\n";
    out += "Subject: " + headerText(subject) + "\r\n";
    // Mail programs that know this header open the file as a draft to be sent, not as a received
    // message.
    out += "X-Unsent: 1\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Starts with its own header lines, so the same string completes a message without attachments
    // or forms the first part of a multipart one.
    const std::string textPart = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                 base64(body, true);
    if (attachments.empty()) {
        return out + textPart;
    }
    // Each part is base64, which has no '_' or '-', so no content line can look like this
    // boundary. Hashing body and subject only makes it vary between mails.
    const std::string boundary = "=_orvanta_" + std::to_string(std::hash<std::string>{}(body + subject));
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    for (const auto& attachment : attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + attachment.mimeType + "; name=\"" + attachment.fileName + "\"\r\n";
        out += "Content-Disposition: attachment; filename=\"" + attachment.fileName + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n" + base64(attachment.data, true);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

bool Feedback::canSendMail() {
    return findOnPath("xdg-email").has_value();
}

bool Feedback::openInMailProgram(const MailMessage& mail) {
    const auto program = findOnPath("xdg-email");
    if (!program) {
        return false;
    }
    // Each value is an argument of its own, so quotes, spaces and line breaks in the subject or
    // body need no escaping. The addresses go last, after the options.
    std::vector<std::string> args{program->string(), "--utf8", "--subject", mail.subject, "--body", mail.body};
    for (const auto& attachment : mail.attachments) {
        // The program takes files by path, so an attachment that has only data is left out on this
        // route.
        if (!attachment.source.empty()) {
            args.insert(args.end(), {"--attach", attachment.source.string()});
        }
    }
    for (const auto& address : mail.to) {
        args.push_back(address);
    }
    return process::run(args) == 0;
}

bool Feedback::saveEml(const MailMessage& mail, const std::filesystem::path& path, const std::string& date) {
    return writeFileDurably(path.string(), mail.toRfc5322(date));
}

std::optional<ShareRequest> Feedback::shareViewpoint(const std::string& title, const std::string& coordinates,
                                                     const std::string& webLink, const std::string& appLink) {
    // Both links must pass; a single malformed one gives no share at all, rather than a share with
    // one link.
    if (!isUrl(webLink) || !isUrl(appLink)) {
        return std::nullopt;
    }
    ShareRequest share;
    share.subject = "Orvanta - " + title;
    share.text = "Orvanta - " + cloudText("panoramic_mountain_view") + "\n" + cloudText("viewpoint") +
                 ": " + coordinates + "\n";
    share.urls = {webLink, appLink};
    return share;
}

std::optional<ShareRequest> Feedback::shareTextFile(const std::string& text, const std::filesystem::path& file) {
    std::string error;
    // The share is built only after the write succeeds, so a returned request names a file that
    // was written. The reason for a failure goes to the log, and the caller just gets none.
    if (!writeFileDurably(file.string(), text, &error)) {
        cloudlog::error("share: " + error);
        return std::nullopt;
    }
    ShareRequest share;
    share.file = file;
    return share;
}
