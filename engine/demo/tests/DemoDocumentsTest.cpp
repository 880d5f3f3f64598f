// Program index and program documents, placeholders, the factory's choice of
// class and the confinement of file names to the demo folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "demo/DemoCommandMisc.h"
#include "demo/DemoCommandSet.h"
#include "demo/DemoCommandSettings.h"
#include "demo/DemoCommandUi.h"
#include "demo/DemoPaths.h"
#include "demo/tests/DemoTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoProgramIndex, EntriesConfigurationsAndDescription) {
    const auto index = DemoProgramIndex::parse(R"({"programs":[
        {"name":"Alps","filename":"alps.json","configurations":[{"name":"en"},{"name":"de"}]},
        7,
        {"name":"Khumbu","filename":"khumbu.json","configurations":[3]}]})");
    ASSERT_TRUE(index);
    // The bare 7 keeps its place as an empty entry, so positions in the list still match positions
    // in the document.
    ASSERT_EQ(index->programs().size(), 3u);
    EXPECT_EQ(index->programs()[1]->name, "");  // not an object: an empty entry
    // A configuration that is no object is treated in the same way: present, but without a name.
    EXPECT_EQ(index->programs()[2]->configurations.at(0)->name, "");
    // The second entry prints as " ()" because name and file name are both empty, and the nameless
    // configuration leaves a line of four blanks.
    EXPECT_EQ(index->toString(), "Alps (alps.json)\n    en\n    de\n ()\nKhumbu (khumbu.json)\n    \n");
}

TEST(DemoProgramIndex, NoProgramsAndBrokenDocuments) {
    // Readable JSON without a program list gives an empty index, not null, and may therefore be
    // dereferenced directly.
    EXPECT_TRUE(DemoProgramIndex::parse("[1,2]")->programs().empty());
    EXPECT_TRUE(DemoProgramIndex::parse("{}")->programs().empty());
    LogCapture log;
    // Text that breaks off gives null and a log message, unlike the empty index above.
    EXPECT_FALSE(DemoProgramIndex::parse(R"({"programs":[{"name":"a")"));
    EXPECT_TRUE(log.contains("[E] Parsing json failed. "));
    // The syntax is fine here but the name is a number. One wrong type rejects the whole index,
    // not just its entry.
    EXPECT_FALSE(DemoProgramIndex::parse(R"({"programs":[{"name":5}]})"));
    EXPECT_FALSE(DemoProgramIndex::load("/nonexistent/index.json"));
}

TEST(DemoProgramIndex, EntriesNamingFilesOutsideTheFolderAreLeftOut) {
    LogCapture log;
    const auto index = DemoProgramIndex::parse(R"({"programs":[
        {"name":"a","filename":"../../userdata/data_v1.0.db"},
        {"name":"b","filename":"/etc/passwd"},
        {"name":"c","filename":"sub/c.json"},
        {"name":"d","filename":".."},
        {"name":"e","filename":"e.json"}]})");
    ASSERT_TRUE(index);
    // Refused entries vanish instead of staying as blanks, so later ones move up: "e" goes from
    // position 4 to 0.
    ASSERT_EQ(index->programs().size(), 1u);
    EXPECT_EQ(index->programs()[0]->filename, "e.json");
    EXPECT_EQ(log.count("demo: refused file name"), 4);
}

TEST(DemoPaths, PlainNamesOnly) {
    struct Case {
        std::string name;
        bool plain;
    };
    // Only an exact "." or ".." is special, so "..a.jpg" passes. The last name is built with its
    // length of 3, because a plain literal would end at the zero byte and test just "a".
    for (const Case& c : std::vector<Case>{{"a.jpg", true},
                                           {"..a.jpg", true},
                                           {"", false},
                                           {".", false},
                                           {"..", false},
                                           {"a/b.jpg", false},
                                           {"/a.jpg", false},
                                           {"..\\a.jpg", false},
                                           {std::string("a\0b", 3), false}})
        EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
}

TEST(DemoPaths, LinksAreRefused) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("demo_paths_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "real.jpg") << "x";
    fs::create_symlink("/etc/hostname", folder / "link.jpg");
    EXPECT_EQ(demoFilePath(folder.string(), "real.jpg"), (folder / "real.jpg").string());
    // The name itself is plain, so the refusal has to come from looking at the file. A check of
    // names alone would let the link lead out of the folder.
    EXPECT_FALSE(demoFilePath(folder.string(), "link.jpg"));
    // Reading a document takes a complete path and refuses links on its own, without going through
    // demoFilePath.
    EXPECT_FALSE(readDemoDocument((folder / "link.jpg").string()));
    // Removes the link itself and leaves the file it points to alone.
    fs::remove_all(folder);
}

TEST(DemoProgramDocument, ConfigurationChoiceAndFlags) {
    const std::string text = R"({"about":{"name":"Tour","type":"Screencast"},
        "configurations":[{"name":"first","prerequisites":{"areas":["8/1/2"],"images":["a.jpg","../b.jpg"]},
                           "variables":{"Z":"1","A":"x"}},
                          {"name":"second"}],
        "program":[]})";
    // Indexes outside the list, here 5 and -1, fall back to the first configuration instead of
    // failing.
    for (const auto& [index, name] : std::vector<std::pair<int, std::string>>{
             {0, "first"}, {1, "second"}, {5, "first"}, {-1, "first"}}) {
        const auto program = DemoProgram::parse(text, index, "fr");
        ASSERT_TRUE(program);
        EXPECT_EQ(program->configuration()->name, name) << index;
        // The language comes from the caller, not from the document, and is stored in the chosen
        // configuration.
        EXPECT_EQ(program->configuration()->language, "fr");
        // Follows from the type "Screencast" in the about block; that type does not switch
        // recording on.
        EXPECT_EQ(program->configuration()->screencast, 1);
        EXPECT_FALSE(program->configuration()->record);
    }
    const auto program = DemoProgram::parse(text, 0, "fr");
    EXPECT_EQ(program->name(), "Tour");
    // "../b.jpg" is dropped because it is not a plain file name. The rest of the list and the
    // program stay usable.
    EXPECT_EQ(program->configuration()->images, std::vector<std::string>{"a.jpg"});
    // Variables print in key order, so A comes before Z although the document lists Z first.
    EXPECT_EQ(program->toString(),
              "program:       Tour\nprerequisites:\nareas:\n8/1/2,\nimages:\na.jpg,\n"
              "variables: \n - A: x\n - Z: 1\n\n\n");
}

TEST(DemoProgramDocument, SequencesFromElements) {
    LogCapture log;
    const auto program = DemoProgram::parse(R"({"configurations":[{}],"program":[
        {"sequence":"s","init":[{"exec":"idle"}],"commands":[{"exec":"idle","starttime":1,"duration":2},
                                                               {"starttime":3},
                                                               5,
                                                               {"exec":"jump high"}],
         "release":[],"duration":4},
        {"skip":"true","sequence":"gone"},
        {"skip":true,"sequence":"kept","duration":3},
        17]})", 0, "en");
    ASSERT_TRUE(program);
    std::vector<std::string> names;
    for (const auto& sequence : program->sequences())
        names.push_back(sequence->name());
    // One element can give three sequences: init, main and release, in running order, and even an
    // empty release list makes one. Only the string "true" skips an element, so the boolean one is
    // kept, and the bare 17 becomes a nameless sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"s_init", "s", "s_release", "kept", ""}));
    // The element's 4 s belong to the main sequence alone; its init part gets none.
    EXPECT_EQ(program->sequences()[0]->duration(), 0.0f);
    EXPECT_EQ(program->sequences()[1]->duration(), 4.0f);
    // Of four commands one remains: the entry without "exec", the bare number and the unknown word
    // are left out, and the others in the element go on working.
    EXPECT_EQ(program->sequences()[1]->commands().size(), 1u);
    EXPECT_EQ(program->sequences()[3]->duration(), 3.0f);
    EXPECT_EQ(log.count("[E] cannot create command: jump high"), 1);
    // The window prints as start and end, not as start and duration: 1 + 2 gives "1..3s".
    EXPECT_EQ(program->sequences()[1]->toString(), " +s (4s)\n  -'idle' (1..3s)\n");
}

TEST(DemoProgramDocument, NoConfigurationGivesAProgramWithoutSequences) {
    LogCapture log;
    const auto program = DemoProgram::parse(R"({"program":[{"duration":3}]})", 0, "en");
    // The result is a program, but one whose configuration is null, so callers have to test both.
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->configuration());
    EXPECT_TRUE(program->sequences().empty());
    EXPECT_TRUE(log.contains("[E] Cannot find configuratiuon"));
}

TEST(DemoProgramDocument, MalformedDocumentsRunNothing) {
    // Each text is either broken JSON or has a wrong type or container in one place, and every one
    // is rejected as a whole. An empty configurations list fails too, whereas a document without
    // that key still loads, as the test before shows.
    const std::vector<std::string> documents = {
        R"({"configurations":[{}],"program":[{"commands":[{"exec":"idle"})",  // truncated
        "",
        R"({"configurations":[],"program":[]})",
        R"({"configurations":{},"program":[]})",
        R"({"configurations":[{"variables":{"A":1}}],"program":[]})",
        R"({"configurations":[{}],"program":[{"commands":[{"exec":5}]}]})",
        R"({"configurations":[{}],"program":[{"duration":"long"}]})",
        R"({"configurations":[{}],"program":{"duration":1}})",
        R"({"configurations":[{}],"program":[{"commands":{"exec":"idle"}}]})",
    };
    for (const auto& text : documents) {
        // The error text is static and shared by all loads. Clearing it makes sure that the text
        // found afterwards belongs to this document.
        DemoProgram::lastLoadError().clear();
        EXPECT_FALSE(DemoProgram::parse(text, 0, "en")) << text;
        EXPECT_FALSE(DemoProgram::lastLoadError().empty()) << text;
    }
}

TEST(DemoProgramDocument, LoadFailureReachesTheShellAsAlert) {
    DemoFixture f;
    DemoProgram::lastLoadError().clear();
    EXPECT_FALSE(f.loadText("{\"configurations\":[{}"));
    const auto commands = f.engine->drainQueue();
    // Guards the access to the first element below.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].starts_with("alert error [json.exception.parse_error")) << commands[0];
    // The folder is set although the program failed to load.
    EXPECT_EQ(f.demo.photosPath(), "/photos");
    // With no program loaded the call returns without raising the running flag, so nothing waits
    // for an end that never comes.
    f.demo.run(true, 0, 0);  // nothing to run
    EXPECT_FALSE(DemoController::running());

    DemoProgram::lastLoadError().clear();
    f.demo.loadProgram("/nonexistent/program.json", 0, "/other", "en");
    // A file that cannot be read leaves the error text empty, so the alert carries no text after
    // its kind.
    EXPECT_EQ(f.engine->drainQueue(), std::vector<std::string>{"alert error "});
    EXPECT_EQ(f.demo.photosPath(), "/other");
}

// ---- placeholders ----------------------------------------------------------------------------

TEST(DemoPlaceholders, Substitution) {
    DemoProgramConfiguration configuration;
    configuration.language = "de";
    // The values are the hard cases: a key the language setting overrides, values full of dollar
    // signs, one that names another key, one that names itself, and one ending in a dollar.
    configuration.variables = {{"LANGUAGE", "xx"}, {"PEAK", "12"}, {"VIEW", "lat=47.1&lng=9.5"},
                               {"MONEY", "$&$1$$"}, {"NEST", "$PEAK$-$PEAK$"}, {"SELF", "<$SELF$>"},
                               {"HALF", "a$"}, {"PRICE", "$5 or $PEAK$ $x$"}};
    struct Case {
        std::string line;
        std::string expected;
    };
    // Text put in from a value never joins with the text after it to form a key: "$HALF$$PEAK$"
    // gives "a$" and then "12". The first unknown key ends the work on the line, so a $PEAK$
    // before it is replaced and one after it stays.
    const std::vector<Case> cases = {
        {"ui hint text_$LANGUAGE$", "ui hint text_de"},        // the language wins
        {"ui mark $PEAK$", "ui mark 12"},
        {"load viewpoint $VIEW$ $PEAK$", "load viewpoint lat=47.1&lng=9.5 12"},  // both keys
        {"ui hint $MONEY$", "ui hint $&$1$$"},                 // dollars copied literally
        {"ui hint $NEST$", "ui hint 12-12"},                   // values are expanded too
        {"ui hint $HALF$$PEAK$", "ui hint a$12"},              // a value's "$" stays a character
        {"ui hint $PRICE$", "ui hint $5 or 12 $x$"},
        {"ui hint $MISSING$ $PEAK$", "ui hint $MISSING$ $PEAK$"},  // unknown key: left in
        {"ui hint $PEAK$ $MISSING$ $PEAK$", "ui hint 12 $MISSING$ $PEAK$"},
        {"ui hint 5$ and $$", "ui hint 5$ and $$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substitutePlaceholders(configuration, c.line), c.expected) << c.line;

    LogCapture log;
    // Each round adds another "<" and meets $SELF$ again, so only a limit on nesting can end it.
    // The limit is reported once, not once per level.
    const std::string self = substitutePlaceholders(configuration, "ui hint $SELF$");
    EXPECT_TRUE(self.starts_with("ui hint <<<<"));  // bounded, not endless
    EXPECT_EQ(log.count("nests placeholders too deep"), 1);
    // Work stops at MISSING, so OTHER is never looked up and never reported.
    substitutePlaceholders(configuration, "ui hint $MISSING$ $OTHER$");
    EXPECT_EQ(log.count("[E] command ui hint $MISSING$ $OTHER$ cannot find key MISSING"), 1);
    EXPECT_EQ(log.count("cannot find key OTHER"), 0);
}

TEST(DemoFactory, ClassByPrefix) {
    DemoProgramConfiguration configuration;
    // Names the class the factory chose. "other" covers every class not tested for here, which is
    // how the load and record lines below come out.
    const auto kind = [&](const std::string& line) -> std::string {
        const auto command = createDemoCommand(configuration, line, 0.0f, 0.0f);
        if (!command)
            return "none";
        if (dynamic_cast<DemoCommandSettings*>(command.get()))
            return "settings";
        if (dynamic_cast<DemoCommandSet*>(command.get()))
            return "set";
        if (dynamic_cast<DemoCommandUi*>(command.get()))
            return "ui";
        if (dynamic_cast<DemoCommandMisc*>(command.get()))
            return "misc";
        return "other";
    };
    // This line also begins with the letters of "set", so the factory must keep the two words
    // apart.
    EXPECT_EQ(kind("settings sun 2024-06-21 12:00:00"), "settings");
    EXPECT_EQ(kind("set zoom 1"), "set");
    // The bare word without anything after it makes no command.
    EXPECT_EQ(kind("set"), "none");
    EXPECT_EQ(kind("idle"), "misc");
    // Here the prefix is enough to choose the class. What the word means is settled later by the
    // command's type, which is 0 for this one.
    EXPECT_EQ(kind("idleness"), "misc");
    EXPECT_EQ(kind("idle 3"), "misc");
    EXPECT_EQ(kind("ui button"), "ui");
    // Words are case-sensitive.
    EXPECT_EQ(kind("Set zoom 1"), "none");
    EXPECT_EQ(kind("load viewpoint x"), "other");
    EXPECT_EQ(kind("record screenshot a"), "other");
    // The 3008 characters are over the length limit for a line, and the factory refuses it.
    EXPECT_EQ(kind("ui hint " + std::string(3000, 'x')), "none");
    // Every level multiplies by four: $A$ gives 4 B, 16 C, 64 D, 256 E and 1024 F of ten
    // characters each, 10240 in all from a line of a few bytes.
    configuration.variables = {{"A", "$B$$B$$B$$B$"}, {"B", "$C$$C$$C$$C$"}, {"C", "$D$$D$$D$$D$"},
                               {"D", "$E$$E$$E$$E$"}, {"E", "$F$$F$$F$$F$"}, {"F", "0123456789"}};
    EXPECT_EQ(kind("ui hint $A$"), "none");  // 10 KiB of expansion: cut, then refused
    // The expansion stops growing early and is not merely judged by length afterwards, so a short
    // line cannot use up memory.
    EXPECT_LE(substitutePlaceholders(configuration, "ui hint $A$").size(), 2 * kMaxDemoLineLength);
}

TEST(DemoMisc, IdleHoldsItsWindow) {
    DemoFixture f;
    // Start 1 and duration 4 put the end of the window at 5 s.
    DemoCommandMisc idle("idle", 1.0f, 4.0f);
    int frames = 0;
    // Counts the frames before Done and not the one that returns it.
    while (idle.advance(f.demo, testConfiguration(), 0.5) != DemoCommandState::Done)
        ++frames;
    EXPECT_EQ(frames, 11);  // elapsed 0 .. 5; Done at 5.5 > 5
    DemoCommandMisc longer("idleness now", 0.0f, 0.0f);
    // The whole first word has to match: "idleness" gets the unknown type 0, although the factory
    // makes this class for it.
    EXPECT_EQ(longer.type(), 0);
    DemoCommandMisc withText("idle while the sun sets", 0.0f, 0.0f);
    EXPECT_EQ(withText.type(), 1);
    // Everything after the first blank is kept as the argument, further blanks included.
    EXPECT_EQ(withText.argument(), "while the sun sets");
}

}  // namespace
