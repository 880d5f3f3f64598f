// The account code's values and rules: typed JSON, marks, the e-mail and
// password checks (against Python's re where it applies), the one form of
// an address (the client's rule and the backend's on one table), the
// routing table of the network monitor, the rating prompt and the
// hidden-mode prompt.

#include <fstream>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "CloudFakes.h"
#include "base/BuildTree.h"
#include "cloud/AppRater.h"
#include "cloud/BackendJson.h"
#include "cloud/CheatCode.h"
#include "cloud/CloudEngine.h"
#include "cloud/CloudLog.h"
#include "cloud/GoogleSignIn.h"
#include "cloud/Mark.h"
#include "cloud/RouteMonitor.h"
#include "cloud/Validators.h"
#include "testsupport/Skip.h"

using namespace cloudtest;
using Json = nlohmann::json;

namespace {

TEST(BackendJson, DatesReadStrictlyAndWriteBothForms) {
    const auto date = backendjson::asDate(Json{{"__type", "Date"}, {"iso", "2023-07-14T09:41:07.532Z"}});
    ASSERT_TRUE(date);
    EXPECT_EQ(date->iso(), "2023-07-14T09:41:07.532Z");
    EXPECT_EQ(date->text(), "2023-07-14 09:41:07 +0000");
    EXPECT_EQ(backendjson::parseDateText("2023-07-14 09:41:07 +0000")->iso(), "2023-07-14T09:41:07.000Z");
    EXPECT_EQ(backendjson::asDate(Json("2024-02-29T23:59:59Z"))->text(), "2024-02-29 23:59:59 +0000");
    for (const char* bad : {"2023-02-29T00:00:00Z", "2023-07-14T24:00:00Z", "2023-07-14 09:41:07Z",
                            "2023-07-14T09:41:07", "2023-07-14T09:41:07.Z", "2023-7-14T09:41:07Z",
                            "2023-07-14T09:41:07+01:00", ""}) {
        EXPECT_FALSE(backendjson::parseIso(bad)) << bad;
    }
    for (const char* bad : {"", "2023-07-14 09:41:07", "2023-07-14 09:41:07 +0100", "2023-13-01 00:00:00 +0000"}) {
        EXPECT_FALSE(backendjson::parseDateText(bad)) << bad;
    }
    EXPECT_FALSE(backendjson::asDate(Json{{"__type", "GeoPoint"}, {"iso", "2023-07-14T09:41:07Z"}}));
    // Dates before 1970 and the millisecond carry.
    EXPECT_EQ(backendjson::parseIso("1969-12-31T23:59:59.999Z")->text(), "1969-12-31 23:59:59 +0000");
}

TEST(BackendJson, GeoPointsPointersAndIntegers) {
    EXPECT_EQ(backendjson::asGeoPoint(backendjson::encode(backendjson::GeoPoint{-33.8568, 151.2153})),
              (backendjson::GeoPoint{-33.8568, 151.2153}));
    EXPECT_FALSE(backendjson::asGeoPoint(Json{{"__type", "GeoPoint"}, {"latitude", 91}, {"longitude", 0}}));
    EXPECT_FALSE(backendjson::asGeoPoint(Json{{"__type", "GeoPoint"}, {"latitude", "1"}, {"longitude", 0}}));
    const auto pointer = backendjson::asPointer(backendjson::encode(backendjson::Pointer{"_User", "abc"}));
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->objectId, "abc");
    EXPECT_EQ(backendjson::asInt64(Json(3000000000LL)), 3000000000LL);
    EXPECT_EQ(backendjson::asInt64(Json(42.0)), 42);
    EXPECT_FALSE(backendjson::asInt64(Json(42.5)));
    EXPECT_FALSE(backendjson::asInt64(Json(1e300)));
    EXPECT_FALSE(backendjson::asInt64(Json(18446744073709551615ULL)));
    EXPECT_FALSE(backendjson::asInt64(Json("1")));
}

TEST(MarkValues, DescriptionDisplayNameParamsAndTheEnginesRange) {
    Mark mark;
    mark.location = {47.123, 9.5};
    mark.dbid = 12;
    mark.group = "star";
    mark.color = "red";
    mark.name = "Name";
    EXPECT_EQ(mark.description(), "-, 12, inactive, 47.12/9.50, star, red, Name, , 0");
    EXPECT_EQ(mark.displayName(), "Name");
    mark.editedname = "Mine";
    EXPECT_EQ(mark.displayName(), "Mine");
    const Json params = mark.createOrUpdateParams();
    EXPECT_EQ(params["id"], "");
    EXPECT_EQ(params["lat"].get<double>(), 47.123);
    EXPECT_TRUE(mark.fitsEngine());
    mark.elevoff = 2147483648LL;
    EXPECT_FALSE(mark.fitsEngine());
    mark.elevoff = -2147483648LL;
    EXPECT_TRUE(mark.fitsEngine());

    // A field of the wrong type makes the whole object none.
    Json object{{"__type", "Object"}, {"className", "Mark"}, {"objectId", "a"},
                {"location", backendjson::encode(backendjson::GeoPoint{1, 2})},
                {"dbid", 1}, {"active", 1}, {"elevoff", 0}, {"group", "g"}, {"color", "c"},
                {"name", "n"}, {"editedname", ""}};
    EXPECT_TRUE(Mark::fromObject(object));
    object["active"] = "1";
    EXPECT_FALSE(Mark::fromObject(object));
    object["active"] = 1;
    object["className"] = "Device";
    EXPECT_FALSE(Mark::fromObject(object));
}

/// The cases, judged by Python's re.fullmatch with the same pattern.
std::vector<bool> pythonFullmatch(const std::vector<std::string>& cases) {
    const auto folder = scratch("email-oracle");
    {
        std::ofstream out(folder / "cases.json");
        out << Json(cases).dump();
    }
    std::string output;
    const int status = run({"python3", "-c",
                            "import json,re,sys\n"
                            "cases=json.load(open(sys.argv[1]))\n"
                            "p=r'[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,64}'\n"
                            "assert len(p)==48\n"
                            "print(json.dumps([re.fullmatch(p,c) is not None for c in cases]))\n",
                            (folder / "cases.json").string()},
                           &output);
    EXPECT_EQ(status, 0);
    return Json::parse(output).get<std::vector<bool>>();
}

TEST(Validators, EmailAgreesWithPythonsFullmatch) {
    std::vector<std::string> cases{"", "a@b.ch", "Anna.Muster@Example.COM", "a@b.c", " a@b.ch", "a@b.ch ",
                                   "a b@c.ch", "a@b." + std::string(64, 'x'), "a@b." + std::string(65, 'x'),
                                   "a@b..ch", "a@.ch", "@b.ch", "a@b.ch.", "a@@b.ch", "\xc3\xa4@b.ch",
                                   "a@b.ch\n", "a%+_-.@x-y.z.co", "a@b.c-h", "a@b.1h", "a@bch", "a@b.ch1",
                                   "a.@-.xx", "a@-.xx", "a@.xx", "a@b.xx.yy", "a@b@c.xx", "x@y.z9z", "x@y.zz.",
                                   "x@y.Zz", "x@y..zz"};
    std::mt19937 random(37);
    const std::vector<std::string> alphabet{"a", "Z", "9", ".", "@", "-", "_", " ", "%", "+", "\xc3\xa9", "\n"};
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
        cases.push_back(text);
    }
    const auto expected = pythonFullmatch(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Validators::isValidEmail(cases[i]), expected[i]) << "'" << cases[i] << "'";
    }
}

TEST(Validators, PasswordCountsCharactersAsAPersonSeesThem) {
    const std::string accent = "e\xcc\x81";                       // e + combining acute: one character
    const std::string thumb = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";  // thumbs up, skin tone: one
    const std::string family =
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";  // ZWJ sequence: one
    auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const std::vector<std::pair<std::string, bool>> table{
        {"", false},
        {"abcde", false},
        {"abcdef", true},
        {"abc def", false},
        {"abcdefg ", false},
        {"abc\tdefg", false},
        {"abcdef\n", false},
        {"abc\xc2\xa0" "def", false},       // no-break space
        {"abc\xe3\x80\x80" "def", false},   // ideographic space
        {"abcdef\xe2\x80\xa8", false},      // line separator
        {times(accent, 5), false},          // 10 code points, 5 characters
        {times(accent, 6), true},
        {times(thumb, 5), false},
        {times(thumb, 6), true},
        {times(family, 5), false},
        {times(family, 6), true},
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xc3\xa9\xc3\xa8", true},
        {"abcde\xff", false},               // not UTF-8
    };
    for (const auto& [password, acceptable] : table) {
        EXPECT_EQ(Validators::isAcceptablePassword(password), acceptable) << password;
    }
    EXPECT_EQ(Validators::trim(" \n\xe2\x80\x83 a b \t"), "a b");
    EXPECT_EQ(Validators::lower("\xc3\x84" "BC@X.CH"), "\xc3\xa4" "bc@x.ch");
}

/// The shared table of address cases (tests/address_cases.json): each
/// input with the one form the client's and the backend's rule give it,
/// nullopt where both refuse it.
struct AddressCase {
    std::string input;
    std::optional<std::string> normal;
    std::string why;
};

std::string addressCaseText(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    std::string text;
    for (const Json& part : value) {
        if (part.is_string()) {
            text += part.get<std::string>();
        } else {
            for (int i = 0; i < part.at("times").get<int>(); ++i) text += part.at("repeat").get<std::string>();
        }
    }
    return text;
}

std::vector<AddressCase> addressCases() {
    std::ifstream in(buildtree::sourceDir() + "/app/cloud/tests/address_cases.json");
    const Json table = Json::parse(in);
    std::vector<AddressCase> cases;
    for (const Json& row : table.at("cases")) {
        AddressCase entry{addressCaseText(row.at("input")), std::nullopt, row.value("why", "")};
        if (!row.at("normal").is_null()) {
            entry.normal = addressCaseText(row.at("normal"));
        }
        cases.push_back(std::move(entry));
    }
    return cases;
}

/// A text as a failure shows it: a long one cut short.
std::string shortened(const std::string& text) {
    return Validators::characterCount(text) > 60 ? Validators::firstCharacters(text, 60) + "..." : text;
}

/// How a case is named in a failure: its reason, or its first characters.
std::string caseName(const AddressCase& entry) {
    return entry.why.empty() ? shortened(entry.input) : entry.why;
}

TEST(Validators, NormalAddressFollowsTheSharedTable) {
    const auto cases = addressCases();
    ASSERT_GT(cases.size(), 30u);
    for (const AddressCase& entry : cases) {
        // The client marks a refusal with no address at all.
        const std::string normal = Validators::normalAddress(entry.input);
        EXPECT_TRUE(normal == entry.normal.value_or("")) << caseName(entry) << ": " << shortened(normal);
        // The one form is its own one form.
        if (entry.normal) {
            EXPECT_EQ(Validators::normalAddress(*entry.normal), *entry.normal) << caseName(entry);
        }
    }
}

/// The JSON that `script` prints when node runs it with `backend`, the
/// backend's module `module` (a path under app/cloud/server), and `inputs`;
/// null when it fails.
Json nodeAnswer(const std::string& script, const std::string& module, const Json& inputs) {
    const auto folder = scratch("node-" + std::filesystem::path(module).stem().string());
    std::ofstream(folder / "inputs.json") << inputs.dump();
    std::string output;
    const int status = run(
        {"node", "-e",
         "const backend = require(process.argv[1]);\n"
         "const inputs = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n" +
             script,
         buildtree::sourceDir() + "/app/cloud/server/" + module, (folder / "inputs.json").string()},
        &output);
    const Json answer = status == 0 ? Json::parse(output, nullptr, false) : Json(nullptr);
    return answer.is_discarded() ? Json(nullptr) : answer;
}

bool nodeMissing() {
    std::string version;
    return run({"node", "--version"}, &version) != 0;
}

// The backend's rule (cloud/addresses.js) on the same table, run by node.
TEST(BackendAddressRule, FollowsTheSharedTable) {
    if (nodeMissing()) {
        ORVANTA_SKIP() << "node is missing";
    }
    const auto cases = addressCases();
    Json inputs = Json::array();
    for (const AddressCase& entry : cases) inputs.push_back(entry.input);
    const Json normals = nodeAnswer("console.log(JSON.stringify(inputs.map((text) => {\n"
                                    "  const normal = backend.normalAddress(text);\n"
                                    "  return normal instanceof Error ? null : normal;\n"
                                    "})));\n",
                                    "cloud/addresses.js", inputs);
    ASSERT_EQ(normals.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json expected = cases[i].normal ? Json(*cases[i].normal) : Json(nullptr);
        EXPECT_TRUE(normals[i] == expected) << caseName(cases[i]) << ": " << shortened(normals[i].dump());
    }
}

// The backend's look-up of a stored spelling (cloud/stored-spellings.js), run
// by node against the rows a database hands back: a database whose lower()
// follows a language folds more than ASCII (the Kelvin sign to k, the
// dotted capital I to i), and the code keeps only what differs from the one
// form in ASCII case; the address as sent comes first, and two spellings
// alike name no account.
TEST(BackendStoredSpellings, TheCodeChoosesAmongWhatTheDatabaseFinds) {
    if (nodeMissing()) {
        ORVANTA_SKIP() << "node is missing";
    }
    const struct {
        const char* name;
        Json kept;        // the e-mails of the rows the database answers
        const char* sent;
        const char* normal;
        Json named;       // the spelling the request names, or null
        bool lowerAsked;  // whether the statement looks through lower()
    } cases[] = {
        {"capitals", {"Alt@Beispiel.test"}, "alt@beispiel.test", "alt@beispiel.test", "Alt@Beispiel.test", true},
        {"as sent first", {"Alt@Beispiel.test", "ALT@BEISPIEL.TEST"}, "ALT@BEISPIEL.TEST", "alt@beispiel.test",
         "ALT@BEISPIEL.TEST", true},
        {"the one form next", {"Alt@Beispiel.test", "alt@beispiel.test"}, "aLT@beispiel.test", "alt@beispiel.test",
         "alt@beispiel.test", true},
        {"two alike", {"Alt@Beispiel.test", "ALT@Beispiel.test"}, "alt@beispiel.test", "alt@beispiel.test", nullptr,
         true},
        {"the Kelvin sign", {"\xE2\x84\xAA" "ate@example.org"}, "kate@example.org", "kate@example.org", nullptr, true},
        {"a dotted capital I", {"\xC4\xB0" "nga@example.org"}, "inga@example.org", "inga@example.org", nullptr, true},
        {"not a typed address", {"J\xC3\xB6rg@example.org"}, "j\xC3\xB6rg@example.org", "j\xC3\xB6rg@example.org",
         nullptr, false},
    };
    Json inputs = Json::array();
    for (const auto& c : cases) {
        inputs.push_back({{"kept", c.kept}, {"sent", c.sent}, {"normal", c.normal}});
    }
    const Json answers =
        nodeAnswer("const { keptSpellings, spellingNamed } = backend;\n"
                   "Promise.all(inputs.map(async ({ kept, sent, normal }) => {\n"
                   "  let statement;\n"
                   "  const query = async (asked) => { statement = asked; return kept.map((email) => ({ email })); };\n"
                   "  const found = await keptSpellings(query, ['email'], [...new Set([sent, normal])], normal);\n"
                   "  return { named: spellingNamed(found, sent, normal), text: statement.text,\n"
                   "           values: statement.values };\n"
                   "})).then((answers) => console.log(JSON.stringify(answers)));\n",
                   "cloud/stored-spellings.js", inputs);
    ASSERT_EQ(answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Json& answer = answers[i];
        EXPECT_EQ(answer["named"], c.named) << c.name;
        // The address travels as a bound value only, never in the text.
        const std::string text = answer["text"];
        EXPECT_EQ(text.find('@'), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text.find("lower(\"email\") = $2") != std::string::npos, c.lowerAsked) << c.name << ": " << text;
        EXPECT_EQ(answer["values"].back(), c.lowerAsked ? Json(c.normal) : answer["values"][0]) << c.name;
    }
}

TEST(RouteMonitor, FindsADefaultRouteInTheTables) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string local = "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const std::string gateway = "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    const std::string down = "eth1\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    EXPECT_EQ(RouteMonitor::defaultRouteInterface(header + local + gateway, ""), "wlan0");
    EXPECT_EQ(RouteMonitor::defaultRouteInterface(header + local + down, ""), "");
    EXPECT_EQ(RouteMonitor::defaultRouteInterface(header, ""), "");
    const std::string zero(32, '0');
    const std::string v6 = zero + " 00 " + zero + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n";
    const std::string v6Reject = zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
    EXPECT_EQ(RouteMonitor::defaultRouteInterface(header, v6Reject + v6), "eth0");
    EXPECT_EQ(RouteMonitor::defaultRouteInterface(header, v6Reject), "");
}

// Without a default route, a backend on this machine or on the local network
// (named by its address) is reached by a route of its own.
TEST(RouteMonitor, FindsARouteToTheBackendWithoutADefaultRoute) {
    const std::string table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                              "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                              "eth1\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"127.0.0.1", "lo"},   {"localhost", "lo"}, {"[::1]", "lo"},
        {"192.168.0.20", "eth0"},  // in the local network's route
        {"192.168.1.20", ""},      // only the default route that is down would reach it
        {"backend.example", ""},   {"", ""}};
    for (const auto& [host, iface] : cases) {
        EXPECT_EQ(RouteMonitor::backendRouteInterface(table, host), iface) << host;
    }
}

TEST(AppRater, BuildNumbers) {
    const std::vector<std::pair<std::optional<std::string>, int64_t>> table{
        {std::nullopt, 0}, {"131", 131}, {"+7", 7}, {"-7", -7}, {"1.2.3", 0}, {"", 0}, {"+", 0}, {" 5", 0},
        {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0},
        {"-9223372036854775808", INT64_MIN}, {"12a", 0}};
    for (const auto& [text, number] : table) {
        EXPECT_EQ(AppRater::appBuildNumber(text), number) << text.value_or("(absent)");
    }
}

TEST(AppRater, DayAndBuildWindowTable) {
    struct Step {
        int64_t day;
        int64_t build;
        bool prompt;  // the panorama screen shows the request when asked
        bool expected;
        int64_t count;  // the day counter afterwards
    };
    // Fresh installation: the fifth distinct day asks; the same day never
    // counts twice; after the request at build 120 nothing counts until the
    // build is 50 away, and a clock set back counts as a new day.
    const std::vector<Step> steps{
        {19553, 120, false, false, 1}, {19553, 120, false, false, 1}, {19554, 120, false, false, 2},
        {19556, 120, false, false, 3}, {19560, 120, false, false, 4}, {19561, 120, true, true, 0},
        {19562, 120, false, false, 0}, {19563, 71, false, false, 0},  {19564, 169, false, false, 0},
        {19565, 170, false, false, 1}, {19500, 170, false, false, 2}, {19501, 70, false, false, 3},
        {19502, 170, false, false, 4}, {19503, 170, false, true, 5},  {19504, 170, false, true, 6},
    };
    MemoryDefaults defaults;
    std::vector<std::string> lines;
    cloudlog::setObserver([&](cloudlog::Level, const std::string& line) { lines.push_back(line); });
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const bool ask = AppRater::shouldRequestReview(defaults, step.build, step.day * 86400 + 3600);
        EXPECT_EQ(ask, step.expected) << "step " << i;
        if (ask && step.prompt) {
            AppRater::requestShown(defaults, step.build);
        }
        EXPECT_EQ(defaults.integer(AppRater::kDaysKey).value_or(0), step.count) << "step " << i;
    }
    cloudlog::setObserver({});
    EXPECT_EQ(lines.at(0), "app: Apprater: different days: 1, today: 19553");
    EXPECT_EQ(lines.at(1), "app: Apprater: Already opened today.");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "app: Apprater lastversion:120, appversion:71"), lines.end())
        << "no build gap line";
}

TEST(AppRater, StoreAddress) {
    EXPECT_EQ(AppRater::storeReviewUrl("apps.example.com", "1234567"),
              "https://apps.example.com/app/id1234567?action=write-review");
    EXPECT_FALSE(AppRater::storeReviewUrl("apps.example.com", ""));
    EXPECT_FALSE(AppRater::storeReviewUrl("apps.example.com", "12/../x"));
    EXPECT_FALSE(AppRater::storeReviewUrl("", "1"));
}

TEST(CheatCode, HandsTheTextUnchangedAndCancelSendsNothing) {
    RecordingEngine engine;
    RecordingPresenter presenter;
    for (const std::string typed : {"", "MiXeD Case"}) {
        CheatCode::presentCheatCodePrompt(presenter, &engine);
        auto alert = presenter.alerts.back();
        EXPECT_EQ(alert->title, "Enter cheat code");
        ASSERT_TRUE(alert->textField);
        *alert->textField = typed;
        ASSERT_EQ(alert->actions.size(), 2u);
        alert->actions[0].handler ? alert->actions[0].handler() : void();  // cancel
        alert->actions[1].handler();                                      // ok
    }
    EXPECT_EQ(engine.cheatcodes, (std::vector<std::string>{"", "MiXeD Case"}));
    CheatCode::presentCheatCodePrompt(presenter, nullptr);
    presenter.alerts.back()->actions[1].handler();  // no main screen: nothing happens
}

TEST(GoogleSignIn, PkceChallengeIsTheRfcExample) {
    EXPECT_EQ(GoogleSignIn::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string verifier = GoogleSignIn::codeVerifier();
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_NE(verifier, GoogleSignIn::codeVerifier());
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    const auto claims = GoogleSignIn::decodeTokenClaims("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJnMSIsImVtYWlsIjoiYUBiLmNoIn0.x");
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["sub"], "g1");
    EXPECT_FALSE(GoogleSignIn::decodeTokenClaims("no-dots"));
    EXPECT_FALSE(GoogleSignIn::decodeTokenClaims("a.%%%.b"));
}

}  // namespace
