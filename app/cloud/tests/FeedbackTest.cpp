// The feedback and debug mails and the shares, with the mails checked by
// Python's email package.

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "cloud/Feedback.h"
#include "cloud/CloudText.h"

using namespace cloudtest;
using Json = nlohmann::json;

namespace {

/// What Python's email package reads from the saved message.
Json parseWithPython(const std::filesystem::path& eml) {
    // An independent parser reads the message, so an encoding error cannot cancel out between
    // writer and reader.
    std::string output;
    // With -c, the argument after the script is sys.argv[1]. The default policy is needed for
    // get_body and iter_attachments, which the older message class lacks.
    const int status = run({"python3", "-c",
                            "import json,sys,email,email.policy\n"
                            "m=email.message_from_bytes(open(sys.argv[1],'rb').read(),policy=email.policy.default)\n"
                            "body=m.get_body(preferencelist=('plain',))\n"
                            "atts=[{'name':a.get_filename(),'type':a.get_content_type(),'data':a.get_content() if isinstance(a.get_content(),str) else a.get_content().decode('utf-8')} for a in m.iter_attachments()]\n"
                            "print(json.dumps({'to':str(m['To']),'subject':str(m['Subject']),'defects':len(m.defects),"
                            "'body':body.get_content(),'attachments':atts}))\n",
                            eml.string()},
                           &output);
    // On a failed script the output shows Python's error; the parse below then throws on text that
    // is not JSON, which fails the test as well.
    EXPECT_EQ(status, 0) << output;
    return Json::parse(output);
}

// The machine is fixed so that whole bodies can be compared; only the version varies, and nullopt
// means that none is known.
Feedback::Device device(std::optional<std::string> version) {
    return Feedback::Device{"ThinkPad X1", "Debian GNU/Linux 12 (bookworm)", std::move(version)};
}

TEST(Feedback, BodyLayouts) {
    const std::string separator = "\n\n\n\n\n\n-----------------------------\n";
    EXPECT_EQ(Feedback::separatorBlock(), separator);
    // Six line breaks, 29 dashes and a closing line break make 36.
    EXPECT_EQ(separator.size(), 36u);
    // The separator comes first, which leaves the space above it free for the user's own words.
    EXPECT_EQ(Feedback::feedbackMailBody("Hello", device("1.4")),
              separator + "Linux: ThinkPad X1, Debian GNU/Linux 12 (bookworm)\nVersion: 1.4\nHello\n");
    // Without a version there is no version line at all.
    EXPECT_EQ(Feedback::feedbackMailBody("Hello", device(std::nullopt)),
              separator + "Linux: ThinkPad X1, Debian GNU/Linux 12 (bookworm)\nHello\n");
    // The debug body turns the order round: the status stands on top, the separator and the device
    // lines follow.
    EXPECT_EQ(Feedback::debugMailBody("status: ok", device("1.4")),
              "status: ok\n" + separator + "Linux: ThinkPad X1, Debian GNU/Linux 12 (bookworm)\nVersion: 1.4\n");
}

TEST(Feedback, TheSavedMailReadsBackInPythonsEmailPackage) {
    const auto folder = scratch("feedback-mail");
    const auto log = folder / "orvanta.log";
    {
        // The inner block closes the stream, so the log is on disk before the mail is composed
        // from it.
        std::ofstream out(log);
        out << "[info] app: started\n[error] app: backendcontroller: creating mark failed: x\n";
    }
    // The text holds a UTF-8 "ü" to test the body's encoding. The "e" after it is written as \x65
    // because a hex escape takes in every hex digit that follows, and "\xbce" would be read as one
    // escape.
    const std::string text = "Viewpoint: https://orvanta.example/v?lat=47.1 Gr\xc3\xbc\x65zi";
    const MailMessage mail = Feedback::composeFeedbackMail(text, true, log, device("2.0"));
    // The date is passed in, so the saved message does not depend on the clock.
    ASSERT_TRUE(Feedback::saveEml(mail, folder / "feedback.eml", "Tue, 15 Dec 2026 11:00:00 +0000"));
    const Json parsed = parseWithPython(folder / "feedback.eml");
    EXPECT_EQ(parsed["defects"], 0);
    EXPECT_EQ(parsed["to"], Feedback::kSupportAddress);
    EXPECT_EQ(parsed["subject"], cloudText("feedback_email_subject"));
    // Compared as a whole, which also shows that the long line with the link survives the transfer
    // encoding unbroken.
    EXPECT_EQ(parsed["body"].get<std::string>(), Feedback::feedbackMailBody(text, device("2.0")));
    ASSERT_EQ(parsed["attachments"].size(), 1u);
    // The attachment has a fixed name, whatever the log file is called on disk; here that is
    // orvanta.log.
    EXPECT_EQ(parsed["attachments"][0]["name"], "application.log");
    EXPECT_EQ(parsed["attachments"][0]["type"], "text/txt");
    EXPECT_NE(parsed["attachments"][0]["data"].get<std::string>().find("creating mark failed"), std::string::npos);

    // The flag set but no log file: the same mail without attachment.
    const MailMessage bare = Feedback::composeFeedbackMail(text, true, folder / "missing.log", device("2.0"));
    ASSERT_TRUE(Feedback::saveEml(bare, folder / "bare.eml", "Tue, 15 Dec 2026 11:00:00 +0000"));
    const Json plain = parseWithPython(folder / "bare.eml");
    EXPECT_TRUE(plain["attachments"].empty());
    // The missing log leaves no trace in the text either.
    EXPECT_EQ(plain["body"], parsed["body"]);

    const MailMessage debug = Feedback::composeDebugMail("engine status", device(std::nullopt));
    ASSERT_TRUE(Feedback::saveEml(debug, folder / "debug.eml", "Tue, 15 Dec 2026 11:00:00 +0000"));
    const Json debugParsed = parseWithPython(folder / "debug.eml");
    EXPECT_EQ(debugParsed["subject"], "Orvanta Debug");
    // rfind with position 0 matches only at the start. The first line break ends the status, the
    // second already belongs to the separator.
    EXPECT_EQ(debugParsed["body"].get<std::string>().rfind("engine status\n\n", 0), 0u);
}

TEST(Feedback, TheViewpointMailCarriesBothLinksBelowTheDeviceLines) {
    const std::string web = "https://orvanta.app/?lat=47.05000&lng=9.55000&name=Falknis";
    const std::string app = "orvanta://?lat=47.05000&lng=9.55000&name=Falknis";
    EXPECT_EQ(Feedback::viewpointMailText(web, app), cloudText("viewpoint") + ": \n" + web + "\n" + app);
    const auto folder = scratch("viewpoint-mail");
    const MailMessage mail =
        Feedback::composeViewpointMail("The label is off.", web, app, false, folder / "none.log", device("2.0"));
    ASSERT_TRUE(Feedback::saveEml(mail, folder / "viewpoint.eml", "Tue, 15 Dec 2026 11:00:00 +0000"));
    const Json parsed = parseWithPython(folder / "viewpoint.eml");
    EXPECT_EQ(parsed["defects"], 0);
    EXPECT_EQ(parsed["to"], Feedback::kSupportAddress);
    const std::string body = parsed["body"];
    // The user's words first, then the separator, the device lines and the links.
    EXPECT_EQ(body, "The label is off." +
                        Feedback::feedbackMailBody(Feedback::viewpointMailText(web, app), device("2.0")));
    // The offsets check the order on its own: the device lines, then the web link, then the app
    // link.
    EXPECT_LT(body.find("Version: 2.0"), body.find(web));
    EXPECT_LT(body.find(web), body.find(app));
}

TEST(Feedback, SharesOfViewpointsAndFiles) {
    // The second argument, the coordinates, may be empty only as far as these checks go along with
    // a bad link: the refusals below each have one unusable link.
    const auto share = Feedback::shareViewpoint("Falknis", "47.0 N, 9.5 E", "https://orvanta.example/v?x=1",
                                                "orvanta://viewpoint?lat=47&lng=9.5");
    ASSERT_TRUE(share);
    EXPECT_EQ(share->subject, "Orvanta - Falknis");
    EXPECT_EQ(share->urls.size(), 2u);
    // One unusable link refuses the whole share: first the app link is empty, then the web link is
    // no URL.
    EXPECT_FALSE(Feedback::shareViewpoint("x", "", "https://orvanta.example", ""));
    EXPECT_FALSE(Feedback::shareViewpoint("x", "", "not a url", "orvanta://v"));

    const auto folder = scratch("share-file");
    const auto written = Feedback::shareTextFile("<gpx/>", folder / "marks.gpx");
    ASSERT_TRUE(written);
    // Read back from disk, since the share is only worth offering if the file really holds the
    // text.
    std::ifstream in(folder / "marks.gpx");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "<gpx/>");
    // A file that cannot be written is not shared (no stale file offered).
    EXPECT_FALSE(Feedback::shareTextFile("<gpx/>", folder / "no-such-folder" / "marks.gpx"));
}

}  // namespace
