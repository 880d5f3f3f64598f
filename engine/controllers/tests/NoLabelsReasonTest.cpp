// Why a complete panorama shows no summit labelled: each cause has its own
// sentence, the first that holds wins.
#include <gtest/gtest.h>

#include <string>

#include "controllers/LiveController.h"

namespace {

TEST(NoLabelsReason, Table) {
    const struct {
        bool bareGround;
        std::size_t around, inSight;
        const char* key;
    } cases[] = {
        // No elevation under the eye says so, whatever else is known.
        {true, 0, 0, "nolabels_noelevation"},
        {true, 12, 3, "nolabels_noelevation"},
        // No peak data around the place (the Khumbu's terrain beyond its list).
        {false, 0, 0, "nolabels_nopeakdata"},
        // Peaks known, none in sight (a valley floor, Schruns).
        {false, 40, 0, "nolabels_nonevisible"},
        // Summits in sight, only not in this view.
        {false, 40, 2, "nolabels_turn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(LiveController::noLabelsReasonKey(c.bareGround, c.around, c.inSight)),
                  c.key)
            << c.bareGround << " " << c.around << " " << c.inSight;
}

}  // namespace
