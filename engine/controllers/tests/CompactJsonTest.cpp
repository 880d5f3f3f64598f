// The sidecar's JSON text of broken strings against Python's json.dumps of
// the same bytes repaired by Python's codec (one U+FFFD per maximal
// subpart), with U+FFFE and U+FFFF replaced as everywhere in this system.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controllers/CompactJson.h"
#include "testsupport/HexText.h"
#include "testsupport/Skip.h"

namespace {

TEST(CompactJson, BrokenStringsAndKeysAreWrittenAsPythonWritesTheirRepair) {
    const std::vector<std::string> texts = {
        "Piz \xff\xfe Bernina", "cut \xe2\x82", "overlong \xc0\xaf",
        "surrogate \xed\xa0\x80", "beyond \xf4\x90\x80\x80", "nonchar \xef\xbf\xbe \xef\xbf\xbf",
        "S\xc3\xa4ntis \xf0\x9f\x8f\x94",
    };
    std::string command =
        "python3 -c \"import json, sys\n"
        "for h in sys.argv[1:]:\n"
        "    t = bytes.fromhex(h).decode('utf-8', 'replace').replace('\\ufffe', '\\ufffd')"
        ".replace('\\uffff', '\\ufffd')\n"
        "    print(json.dumps({t: [t]}, sort_keys=True, separators=(',', ':')))\"";
    for (const std::string& text : texts)
        command += " " + hexText(text);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
    std::vector<std::string> expected;
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        expected.emplace_back(line);
        expected.back().pop_back();
    }
    if (expected.size() != texts.size())
        ORVANTA_SKIP() << "no python3";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const nlohmann::json value = {{texts[i], {texts[i]}}};
        EXPECT_EQ(compactSortedJson(value), expected[i]) << hexText(texts[i]);
    }
}

}  // namespace
