/*
 * Checks the parts of the window that work without drawing: the screen stack, the alert queue,
 * toasts, the side panel, two timed prompts and the localized texts. Much of it is about order, so
 * handlers record what they see in local variables and the tests compare the sequence. Times are
 * passed in as arguments, so expiry and waiting periods are tested without sleeping. The
 * localization tests read the tables in the source tree's data/locales, so editing a text there
 * can make them fail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "base/BuildTree.h"
#include "base/PreferredLanguage.h"
#include "shell/HintController.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/UserDefaults.h"
#include "testsupport/LocaleEnvironment.h"

namespace {

// A screen known only by its title, which is how the tests tell which one is on top. In the
// constructor, std::move(name) refers to the parameter, which hides the member of the same name.
struct NamedScreen : Screen {
    explicit NamedScreen(std::string name) : name(std::move(name)) {}
    std::string title() const override { return name; }
    std::string name;
};

TEST(ScreenStack, PopsAtTheEndOfTheFrameAndActsAfterwards) {
    ScreenStack stack;
    stack.push(std::make_shared<NamedScreen>("history"));
    stack.push(std::make_shared<NamedScreen>("map"));
    std::string seenOnTop;
    // The action reads the top when it runs, not when it is passed in, so "history" in seenOnTop
    // proves that the map had already left the stack.
    stack.pop([&] { seenOnTop = stack.top()->title(); });
    EXPECT_EQ(stack.top()->title(), "map");  // still drawing this frame
    // Pops wait for commit, so the size and the size after pops differ in between: two screens are
    // on the stack, one is about to go, and this counts 1.
    EXPECT_EQ(stack.sizeAfterPops(), 1u);
    stack.commit();
    EXPECT_EQ(seenOnTop, "history");
    EXPECT_EQ(stack.size(), 1u);
    stack.popAll();
    stack.commit();
    EXPECT_TRUE(stack.empty());
    stack.pop();  // nothing to pop: no harm
    stack.commit();
}

// A photo or a place that opens leaves the panorama uncovered (the window
// closes its menu); going back from a screen to the one below does not.
TEST(ScreenStack, APopToThePanoramaTellsTheWindowOnlyWhenNoScreenIsLeft) {
    ScreenStack stack;
    std::vector<std::string> events;
    stack.onPanorama = [&] { events.push_back("panorama"); };
    stack.push(std::make_shared<NamedScreen>("browser"));
    stack.push(std::make_shared<NamedScreen>("map"));
    // Takes off just the top screen, not the whole stack: the browser remains, so onPanorama stays
    // silent and only the pop's own action runs.
    stack.popToPanorama([&] { events.push_back("import"); });
    stack.commit();
    EXPECT_EQ(events, (std::vector<std::string>{"import"}));  // the browser is still there
    // This pop empties the stack, yet onPanorama is not called: the call depends on which kind of
    // pop was asked for as well as on no screen being left.
    stack.pop([&] { events.push_back("back"); });
    stack.commit();
    EXPECT_EQ(events, (std::vector<std::string>{"import", "back"}));  // an ordinary pop
    stack.push(std::make_shared<NamedScreen>("map"));
    stack.popToPanorama([&] { events.push_back("load"); });
    // Both conditions hold now, and onPanorama runs before the pop's own action, so "panorama"
    // comes ahead of "load".
    stack.commit();
    EXPECT_EQ(events, (std::vector<std::string>{"import", "back", "panorama", "load"}));
}

TEST(AlertCenter, ClosesBeforeTheHandlerRunsAndKnowsEscapeAndEnter) {
    AlertCenter alerts;
    std::vector<std::string> chosen;
    // The handlers take title by value because the parameter is gone by the time a button is
    // chosen; chosen and alerts outlive them and are taken by reference.
    auto question = [&](std::string title) {
        ShellAlert alert;
        alert.title = title;
        alert.actions = {{"Later", ShellAlert::Style::Cancel, [&, title](const std::string&) { chosen.push_back(title + " later"); }},
                         {"Now", ShellAlert::Style::Preferred, [&, title](const std::string&) {
                              chosen.push_back(title + " now");
                              alerts.present({"follow-up", "", {}, {}});
                          }}};
        return alert;
    };
    alerts.present(question("a"));
    alerts.present(question("b"));
    // The queue goes from a, b to b, follow-up: a is removed first, then its handler adds the new
    // alert behind b. Were the alert removed after the handler, a handler that presents another
    // would change the queue while its own alert was still in front.
    EXPECT_TRUE(alerts.confirm());
    EXPECT_EQ(alerts.front()->title, "b");
    EXPECT_TRUE(alerts.cancel());
    EXPECT_EQ(chosen, (std::vector<std::string>{"a now", "b later"}));
    EXPECT_EQ(alerts.front()->title, "follow-up");
    EXPECT_TRUE(alerts.cancel());  // a message without buttons closes with Escape
    EXPECT_EQ(alerts.front(), nullptr);
}

// Escape on an alert without a cancel button: the last answer that only
// closes it is taken ("Ok" after "Copy the address"); a question whose every
// answer acts stays until it is answered.
TEST(AlertCenter, EscapeTakesTheLastAnswerThatOnlyCloses) {
    AlertCenter alerts;
    std::vector<std::string> ran;
    // Makes a handler that records its label. An answer given {} in place of such a handler is one
    // that only closes the alert.
    const auto note = [&](std::string what) { return [&ran, what](const std::string&) { ran.push_back(what); }; };
    alerts.present({"browser", "", {{"Copy", ShellAlert::Style::Normal, note("copy")}, {"Ok", ShellAlert::Style::Preferred, {}}}, {}});
    alerts.present({"offer", "", {{"Close", ShellAlert::Style::Normal, {}}, {"Copy", ShellAlert::Style::Normal, note("copy")}}, {}});
    alerts.present({"question", "", {{"Later", ShellAlert::Style::Normal, note("later")}, {"Now", ShellAlert::Style::Preferred, note("now")}}, {}});
    // "Ok" has no handler, so Escape may take it although its style is Preferred and not Cancel;
    // "Copy" does not run.
    EXPECT_TRUE(alerts.cancel());
    EXPECT_EQ(alerts.front()->title, "offer");
    // Here the closing answer stands first and the acting one last, so the choice goes by the
    // missing handler and not by position.
    EXPECT_TRUE(alerts.cancel());
    EXPECT_EQ(alerts.front()->title, "question");
    // Both answers have handlers, so Escape has nothing harmless to choose: cancel answers false
    // and the alert stays in front.
    EXPECT_FALSE(alerts.cancel());
    EXPECT_EQ(alerts.front()->title, "question");
    EXPECT_TRUE(ran.empty());
}

// A question answered otherwise goes without running any of its buttons;
// the others stay in their order.
TEST(AlertCenter, ADismissedAlertGoesWithoutItsButtons) {
    AlertCenter alerts;
    int ran = 0;
    for (const char* title : {"a", "b", "c"})
        alerts.present({title, "", {{"Ok", ShellAlert::Style::Cancel, [&](const std::string&) { ++ran; }}}, {}});
    // Builds the test that dismiss applies to the queued alerts, here by title.
    const auto titled = [](const char* title) {
        return [title](const ShellAlert& alert) { return alert.title == title; };
    };
    EXPECT_TRUE(alerts.dismiss(titled("b")));
    // The alert is already gone, and a call that matches nothing answers false and leaves the
    // queue alone.
    EXPECT_FALSE(alerts.dismiss(titled("b")));
    // This one is at the front, so dismissing must also work on the alert being shown; "c" then
    // moves up.
    EXPECT_TRUE(alerts.dismiss(titled("a")));
    EXPECT_EQ(ran, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title, "c");
}

TEST(AlertCenter, TextFieldReachesTheHandler) {
    AlertCenter alerts;
    std::string name;
    alerts.present({"Name", "", {{"OK", ShellAlert::Style::Preferred, [&](const std::string& t) { name = t; }}}, "Piz"});
    // front() gives access to the queued alert itself, so what is typed there replaces the
    // suggested "Piz" and is what confirm passes to the handler.
    alerts.front()->textField = "Piz Buin";
    alerts.confirm();
    EXPECT_EQ(name, "Piz Buin");
}

TEST(Toasts, ExpireAndTellWhenToWake) {
    Toasts toasts;
    const auto t0 = Toasts::Clock::time_point{};
    toasts.show("Copied", t0, std::chrono::milliseconds(100));
    toasts.show("Saved", t0, std::chrono::milliseconds(300));
    // Starts the clock for both toasts; the next expiry is then the earlier of the two, at 100 ms.
    toasts.drawn(t0);
    EXPECT_EQ(toasts.nextExpiry(), t0 + std::chrono::milliseconds(100));
    // update removes what has expired and answers whether a toast is left. At 150 ms "Saved"
    // remains; at exactly 300 ms its time is over, so the end point no longer belongs to it.
    EXPECT_TRUE(toasts.update(t0 + std::chrono::milliseconds(150)));
    EXPECT_EQ(toasts.visible(), std::vector<std::string>{"Saved"});
    EXPECT_FALSE(toasts.update(t0 + std::chrono::milliseconds(300)));
}

// A window too busy to draw for longer than a toast lives still shows it
// for its whole time, counted from the first frame that draws it.
TEST(Toasts, TimeRunsFromTheFirstFrameThatShowsThem) {
    using std::chrono::milliseconds;
    Toasts toasts;
    const auto t0 = Toasts::Clock::time_point{};
    toasts.show("Refused", t0, milliseconds(2500));
    // A toast that was never drawn has no expiry, so there is nothing to wake for.
    EXPECT_FALSE(toasts.nextExpiry());
    // 4000 ms is well past the toast's 2500 ms, but its time has not begun, so it must survive
    // this update.
    EXPECT_TRUE(toasts.update(t0 + milliseconds(4000)));
    // drawn answers the toasts shown for the first time. It also starts their time, so the end is
    // 4000 + 2500 = 6500 ms.
    EXPECT_EQ(toasts.drawn(t0 + milliseconds(4000)), std::vector<std::string>{"Refused"});
    EXPECT_EQ(toasts.nextExpiry(), t0 + milliseconds(6500));
    // Later frames neither restart it nor tell it again.
    EXPECT_TRUE(toasts.drawn(t0 + milliseconds(5000)).empty());
    EXPECT_TRUE(toasts.update(t0 + milliseconds(6499)));
    EXPECT_FALSE(toasts.update(t0 + milliseconds(6500)));
}

TEST(SidePanel, ClosesBeforeItsEntryActs) {
    SidePanel panel;
    bool wasOpen = true;
    // The entry records whether the panel was open while its action ran, which is how the test
    // sees that closing comes first.
    panel.entries.push_back({"History", [&] { wasOpen = panel.isOpen(); }});
    panel.open();
    EXPECT_TRUE(panel.activate(0));
    EXPECT_FALSE(wasOpen);
    // There is a single entry, so index 3 is out of range; that is answered with false instead of
    // reading past the list.
    EXPECT_FALSE(panel.activate(3));
    EXPECT_FLOAT_EQ(panel.width(20), 320.0f);
}

TEST(UpdateReminder, StartsThePeriodThenAsksWhenOnline) {
    UserDefaults defaults;
    const auto now = UserDefaults::Clock::from_time_t(1714568709);
    // With no date stored, the first call only stores now plus the period and answers no, so a new
    // user is not asked right away.
    EXPECT_FALSE(HintController::isUpdateCheckDue(defaults, now, [] { return true; }));
    EXPECT_EQ(defaults.date("updatereminder.nextrun"), now + HintController::kPeriod);
    const auto due = now + HintController::kPeriod;
    EXPECT_FALSE(HintController::isUpdateCheckDue(defaults, due, [] { return true; }));  // equal
    const auto later = due + std::chrono::hours(24);
    // The date has passed but there is no connection: the answer is no and the date stays, so the
    // question comes up as soon as a later call finds the machine online.
    EXPECT_FALSE(HintController::isUpdateCheckDue(defaults, later, [] { return false; }));
    EXPECT_EQ(defaults.date("updatereminder.nextrun"), due);  // unchanged offline
    EXPECT_TRUE(HintController::isUpdateCheckDue(defaults, later, [] { return true; }));
    // Asking whether a check is due does not move the date; this call does. The new period counts
    // from the time given here, a day after the old date, and not from the old date.
    HintController::scheduleNextUpdateCheck(defaults, later);
    EXPECT_EQ(defaults.date("updatereminder.nextrun"), later + HintController::kPeriod);
    // A value that cannot be read as a date is treated like a missing one, so the answer is no
    // even when online.
    defaults.setRaw("updatereminder.nextrun", "tomorrow");  // not a date: absent
    EXPECT_FALSE(HintController::isUpdateCheckDue(defaults, later, [] { return true; }));
}

TEST(MigrationPrompt, KeepsQuietFiveDaysAfterLaterAtStartUp) {
    UserDefaults defaults;
    const auto now = UserDefaults::Clock::from_time_t(1714568709);
    EXPECT_TRUE(DataMigration::shouldAsk(defaults, true, now));
    // With false nothing is stored, so putting the question off there does not silence the one at
    // start-up.
    DataMigration::rememberAskDate(defaults, false, now);  // from the data-update check
    EXPECT_FALSE(defaults.has("datamigration.askdate"));
    DataMigration::rememberAskDate(defaults, true, now);
    // The refusal also prints a line. Output is captured around this one call, so the comparison
    // covers exactly what it wrote.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(DataMigration::shouldAsk(defaults, true, now + std::chrono::hours(24 * 4)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Migration: Ask later\n");
    EXPECT_TRUE(DataMigration::shouldAsk(defaults, true,
                                         now + DataMigration::kQuietPeriod + std::chrono::seconds(1)));
    // With false the quiet period does not apply: the answer is yes only a minute after the date
    // was stored.
    EXPECT_TRUE(DataMigration::shouldAsk(defaults, false, now + std::chrono::minutes(1)));
}

TEST(Localizations, TheDesktopsTextsSpeakOfClicksKeysAndThisComputer) {
    // Texts a person meets in the window: no touch gestures, no phone.
    const LocalizedStrings english =
        LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "en");
    for (const char* key : {"compass_calibration_text", "compass_calibration_close", "app_hints_no_compass_text",
                            "offlinedata_tap_on_area", "app_hints_dragmovezoom_here"}) {
        // A missing key must stop the test here: text() would answer with the key itself, which
        // contains none of the phrases, and the search below would pass without having looked at
        // any text.
        ASSERT_TRUE(english.has(key)) << key;
        const std::string text = english.text(key);
        // The search is case-sensitive, so both spellings of the word are listed.
        for (const char* phone : {"Tap", "tap ", "pinch", "figure eight", "device", "phone"})
            EXPECT_EQ(text.find(phone), std::string::npos) << key << ": " << text;
    }
}

TEST(Localizations, EnglishIsCompleteAndKeysFallBackToThemselves) {
    const auto& keys = RegisterLocalizations::keys();
    // The list has 135 places but 134 different keys, because "export_photo" stands at both 20 and
    // 69. Code that uses these positions would shift if the second one were removed.
    EXPECT_EQ(keys.size(), 135u);
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 134u);
    EXPECT_EQ(keys[20], "export_photo");
    EXPECT_EQ(keys[69], "export_photo");
    // Country and encoding are cut from the locale name: "en_GB.UTF-8" loads en, and "de_CH.UTF-8"
    // below loads de.
    const LocalizedStrings english =
        LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "en_GB.UTF-8");
    ASSERT_EQ(english.language(), "en");
    for (std::string_view key : keys)
        EXPECT_TRUE(english.has(std::string(key))) << key;
    const LocalizedStrings german =
        LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "de_CH.UTF-8");
    EXPECT_EQ(german.language(), "de");
    std::map<std::string, std::string> registered;
    // Counted separately because the map keeps the repeated key once and would hide one of the 135
    // calls.
    int calls = 0;
    RegisterLocalizations::registerAll(
        german,
        [&](const std::string& k, const std::string& t) {
            registered[k] = t;
            ++calls;
        },
        "/home/someone/.config/orvanta/settings.json");
    EXPECT_EQ(calls, 135);
    EXPECT_EQ(registered["month_shrt_11"], "Dez");
    EXPECT_EQ(registered["nolabels_nopeakdata"],
              "Kein Gipfel ist beschriftet: die installierten Daten kennen keine Gipfel um diesen Ort.");
    EXPECT_EQ(registered["gps_error"], "Es konnte keine GPS-Position gefunden werden.");
    // The advice for an unreachable server says where its address is set.
    EXPECT_EQ(registered["download_failed_unreachable"],
              "Der Inhaltsserver ist nicht erreichbar. Prüfe die Verbindung und die Serveradresse "
              "(\"content.serverurl\" in /home/someone/.config/orvanta/settings.json) und versuche "
              "es dann "
              "noch einmal.");
    EXPECT_EQ(registered["download_activity_nothinginstalled"],
              "Es sind keine Daten installiert, also gibt es nichts zu aktualisieren. Zum "
              "Installieren von "
              "Gebieten: Menü (F10) > Einstellungen > Offline-Betrieb.");
    EXPECT_EQ(german.text("no_such_key"), "no_such_key");  // no text: the key itself
    // A name that matches no table falls back to English, whether it looks like a path or like a
    // locale.
    EXPECT_EQ(LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "../../etc/passwd")
                  .language(),
              "en");
    EXPECT_EQ(
        LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "xx_YY").language(),
        "en");
}

TEST(Localizations, PlacesInATextAreFilledInTheirOrder) {
    const LocalizedStrings none;  // no table: the fallback is filled
    // Values go into the %@ places from left to right, and inserted text is not searched again:
    // with "%@" and "y", the first place receives a literal %@ and the second still gets y. Places
    // without a value stay as they are, and values without a place are dropped.
    const struct {
        const char* fallback;
        std::vector<std::string> values;
        const char* filled;
    } cases[] = {
        {"Saved as %@", {"/home/a/b.gpx"}, "Saved as /home/a/b.gpx"},
        {"%@ in %@ is refused", {"\"url\"", "/x.json"}, "\"url\" in /x.json is refused"},
        {"A value's own %@ stays: %@", {"%@", "y"}, "A value's own %@ stays: y"},
        {"Fewer values: %@ %@", {"a"}, "Fewer values: a %@"},
        {"No place", {"a"}, "No place"},
    };
    for (const auto& c : cases) {
        std::string got;
        // The values are passed as a braced list, whose length is fixed in the source. A case must
        // therefore have one or two values; none would read past the vector, and a third would be
        // ignored.
        if (c.values.size() == 1)
            got = none.filled("no_such_key", c.fallback, {c.values[0]});
        else
            got = none.filled("no_such_key", c.fallback, {c.values[0], c.values[1]});
        EXPECT_EQ(got, c.filled) << c.fallback;
    }
    const LocalizedStrings german =
        LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), "de");
    // The German table has this key, so its text is used and the fallback is not.
    EXPECT_EQ(german.filled("saved_as", "Saved as %@", {"/tmp/x"}), "Gespeichert als /tmp/x");
}

TEST(Localizations, TheWindowsLanguageIsTheEnginesTag) {
    // Texts not localized at all stay English whatever LANGUAGE lists, and
    // a listed language comes before the locale's, as for the engine.
    const struct {
        const char* language;
        const char* lang;
        const char* loaded;
    } cases[] = {{"de", "C.UTF-8", "en"}, {"de:fr", "fr_FR.UTF-8", "de"}, {nullptr, "de_AT.UTF-8", "de"}};
    for (const auto& c : cases) {
        // Lives to the end of the loop body, so both checks below run under the same settings.
        const LocaleEnvironment env(c.language, nullptr, nullptr, c.lang);
        EXPECT_EQ(LocalizedStrings::desktopLanguage(), environmentLanguageTag()) << c.lang;
        EXPECT_EQ(LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"),
                                         LocalizedStrings::desktopLanguage())
                      .language(),
                  c.loaded)
            << c.lang;
    }
}

TEST(Localizations, EveryLanguageHasEveryEnglishTextWithItsPlaceholders) {
    // A text a language lacks shows as its bare key in the window.
    const auto table = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return nlohmann::json::parse(in);
    };
    const nlohmann::json english =
        table(std::filesystem::path((buildtree::sourceDir() + "/data/locales")) / "en.json");
    ASSERT_TRUE(english.is_object());
    const auto placeholders = [](const std::string& text) {
        // A multiset ignores order but keeps counts: a translation may move its placeholders, yet
        // a text with two %@ needs two of them in each language.
        std::multiset<std::string> found;
        // Matches %@ as well as forms such as %d, %s and the numbered %1$s. A percent sign
        // followed by a space is ordinary text and does not count.
        static const std::regex pattern(R"(%(@|\d*\$?[dsf@]))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            found.insert(it->str());
        return found;
    };
    int languages = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator((buildtree::sourceDir() + "/data/locales"))) {
        if (entry.path().extension() != ".json" || entry.path().stem() == "en")
            continue;
        ++languages;
        const nlohmann::json other = table(entry.path());
        ASSERT_TRUE(other.is_object()) << entry.path();
        const std::string language = entry.path().stem().string();
        const LocalizedStrings loaded =
            LocalizedStrings::load((buildtree::sourceDir() + "/data/locales"), language);
        // Without this, a table that failed to load would be replaced by the English one, and the
        // has() checks below would pass against the wrong language.
        ASSERT_EQ(loaded.language(), language);
        for (const auto& [key, text] : english.items()) {
            ASSERT_TRUE(text.is_string()) << key;
            EXPECT_TRUE(loaded.has(key)) << language << " lacks " << key;
            // Compares the raw file, as the loaded table may not show what the file itself holds.
            // A missing key was already reported just above and is skipped here, since reading it
            // would fail.
            if (other.contains(key) && other[key].is_string()) {
                EXPECT_EQ(placeholders(other[key].get<std::string>()), placeholders(text.get<std::string>()))
                    << language << ": " << key;
            }
        }
        // The opposite direction: finds texts left behind in a translation after their English key
        // was renamed or removed.
        for (const auto& [key, text] : other.items())
            EXPECT_TRUE(english.contains(key)) << language << " has a text English lacks: " << key;
    }
    // If the folder held only en.json, the loop would check nothing and the test would still pass.
    EXPECT_GE(languages, 1);

    // The About page credits the data's sources as their licences ask and
    // tells the window's keys.
    const std::string credits = english["info_data_credits"].get<std::string>();
    for (const char* source : {"SRTM", "\u00a9 OpenStreetMap contributors", "Map design: Positron"})
        EXPECT_NE(credits.find(source), std::string::npos) << source;
    const std::string keys = english["info_keyboard_keys"].get<std::string>();
    for (const char* key : {"Arrow keys", "Alt+arrow keys", "+ and -", "Space", "Enter", "Escape", "F10", "Ctrl+Q"})
        EXPECT_NE(keys.find(key), std::string::npos) << key;
}

}  // namespace
