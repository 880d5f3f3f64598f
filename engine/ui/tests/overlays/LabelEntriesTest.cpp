// Label entries and label sets: the fade rules (delay, reversal, off-screen
// entry), the entry cache keyed by object identity, and the peak label band
// with its limits and its reactions by range.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "LabelTestSupport.h"
#include "core/EngineSettings.h"
#include "ui/labels/LabelMetrics.h"
#include "ui/labels/UiVisiblePOIs.h"
#include "poi/POIMark.h"

using namespace labeltest;

namespace {

constexpr double kFrame = 1.0 / 60.0;

/// Seconds from the call until the entry's alpha first exceeds `level`.
double secondsUntilAlpha(UiPOI& entry, float level, double limit = 2.0) {
    double t = 0.0;
    while (entry.alpha <= level && t < limit) {
        entry.animate(kFrame);
        t += kFrame;
    }
    return t;
}

}  // namespace

TEST(LabelEntries, NewLabelWaitsThenFadesIn) {
    UiPeakLabel entry(poiAt(1, 0, 0), true);
    entry.fadeIn();
    // Invisible for the 0.225 s delay, opaque 0.3 s after that.
    EXPECT_NEAR(secondsUntilAlpha(entry, 0.0f), 0.225 + kFrame, 1.5 * kFrame);
    EXPECT_NEAR(secondsUntilAlpha(entry, 0.999f), 0.3, 2.5 * kFrame);
    EXPECT_TRUE(entry.isDirty());
}

TEST(LabelEntries, ReversalTurnsAroundAtOnceFromTheCurrentAlpha) {
    UiPeakLabel entry(poiAt(1, 0, 0), true);
    entry.fadeIn();
    secondsUntilAlpha(entry, 0.5f);
    const float reached = entry.alpha;
    entry.fadeOut();
    entry.animate(kFrame);  // the running fade's next step: no delay
    entry.animate(kFrame);
    EXPECT_LT(entry.alpha, reached);
    // A second fade-out changes nothing.
    const float to = entry.fade.to();
    const float elapsed = entry.fade.elapsed();
    entry.fadeOut();
    EXPECT_EQ(entry.fade.to(), to);
    EXPECT_EQ(entry.fade.elapsed(), elapsed);
    // Back to 0 within the 0.3 s of the reversed fade.
    for (int i = 0; i < 20; ++i)
        entry.animate(kFrame);
    EXPECT_EQ(entry.alpha, 0.0f);
    EXPECT_FALSE(entry.fading());
}

TEST(LabelEntries, ZeroDurationAlphaIsImmediateAndMarksDirty) {
    UiPeakLabel entry(poiAt(1, 0, 0), true);
    entry.animateAlpha(false, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(entry.alpha, 1.0f);
    EXPECT_TRUE(entry.isDirty());
    entry.clearDirty();
    entry.animateAlpha(false, 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(entry.isDirty());
}

TEST(LabelEntries, IconWidthOnlyWithAnActiveMark) {
    UiPeakLabel entry(poiAt(1, 0, 0), true);
    EXPECT_EQ(entry.iconWidth(), 0.0f);
    EXPECT_FALSE(entry.hasActiveMark());
}

TEST(LabelSets, EntryCacheIsKeyedByObjectIdentity) {
    UiVisiblePeakLabels set;
    auto a = poiAt(7, 0, 0);
    auto b = poiAt(7, 0, 0);  // same id, another object
    const auto ea = set.getOrCreateEntry(a);
    EXPECT_EQ(set.getOrCreateEntry(a), ea);
    EXPECT_NE(set.getOrCreateEntry(b), ea);
    EXPECT_EQ(set.entryCache().size(), 2u);
}

TEST(LabelSets, CacheKeepsTheMostRecentlyUsed256) {
    UiVisiblePOIs set;
    std::vector<std::shared_ptr<POI>> pois;
    for (uint32_t i = 0; i < 257; ++i)
        pois.push_back(poiAt(i, 0, 0, 99));
    const auto first = set.getOrCreateEntry(pois[0]);
    for (uint32_t i = 1; i < 256; ++i)
        set.getOrCreateEntry(pois[i]);
    set.getOrCreateEntry(pois[0]);  // used again: now the newest
    set.getOrCreateEntry(pois[256]);
    EXPECT_EQ(set.getOrCreateEntry(pois[0]), first);
    EXPECT_EQ(set.entryCache().size(), 256u);
    UiPOIEntryCache cache(1);
    EXPECT_THROW(cache.get(pois[1]), std::range_error);
}

TEST(LabelSets, EnteringFromOffScreenShowsAtOnce) {
    useDisplay(1170, 2532, 3.0f);
    UiVisiblePOIs set;
    set.setProjection(std::make_shared<PlaneProjection>());
    auto inside = poiAt(1, 0.2f, -0.5f, 99);
    auto outside = poiAt(2, 1.1f, -0.5f, 99);
    set.setList({inside, outside});
    set.layout(1170, 2532, 3.4e38f, 3.4e38f, 1e9f);
    const auto& map = set.activeMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(outside)->alpha, 1.0f);
    EXPECT_EQ(map.at(inside)->alpha, 0.0f);
    EXPECT_TRUE(map.at(inside)->fading());
}

TEST(LabelSets, LeavingCandidatesFadeOutThenGo) {
    useDisplay(1170, 2532, 3.0f);
    UiVisiblePOIs set;
    set.setProjection(std::make_shared<PlaneProjection>());
    auto poi = poiAt(1, 0.2f, -0.5f, 99);
    set.setList({poi});
    set.layout(1170, 2532, 3.4e38f, 3.4e38f, 1e9f);
    for (int i = 0; i < 60; ++i)
        set.animate(kFrame);
    ASSERT_EQ(set.activeMap().at(poi)->alpha, 1.0f);
    set.setList({});
    double t = 0.0;
    while (!set.activeMap().empty() && t < 2.0) {
        set.clearActive();
        set.layout(1170, 2532, 3.4e38f, 3.4e38f, 1e9f);
        set.animate(kFrame);
        t += kFrame;
    }
    EXPECT_NEAR(t, 0.3 + 2 * kFrame, 2.5 * kFrame);
}

TEST(LabelBand, LimitsOfAPhoneDisplay) {
    LabelMetrics m;
    m.width = 1170;
    m.height = 2532;
    m.scale = 3;
    UiVisiblePeakLabels set;
    set.computeBandLimits(m);
    EXPECT_FLOAT_EQ(set.bandMin(), 600.0f);
    EXPECT_FLOAT_EQ(set.bandMax(), 1266.0f);
}

TEST(LabelBand, LanesOfAPhoneDisplay) {
    EXPECT_EQ(peakLabelLanes(1170.0f, 0.0f, 3.0f, 0), 18);
    EXPECT_EQ(peakLabelLanes(1.0f, 0.0f, 3.0f, 2), 1);  // never 0
    EXPECT_EQ(peakLabelLanes(1170.0f, 1.0f, 3.0f, 2), 10);
}

namespace {

/// A peak set on a 1170 x 2532 display at density 3 with one peak, the band
/// at 1000 px, settled.
struct BandFixture {
    UiVisiblePeakLabels set;
    LabelMetrics metrics;
    std::shared_ptr<POI> peak;

    explicit BandFixture(float peakX, float peakY) {
        useDisplay(1170, 2532, 3.0f);
        metrics.width = 1170;
        metrics.height = 2532;
        metrics.scale = 3;
        set.metrics = metrics;
        set.setLiveHeight(2532);
        set.setProjection(std::make_shared<PlaneProjection>());
        set.computeBandLimits(metrics);
        set.setBandNow(1000.0f);
        peak = poiAt(1, peakX, peakY);
        set.setList({peak});
        set.reprojectList();
    }
};

}  // namespace

TEST(LabelBand, ShrinksByRangeOfTheRisingPeak) {
    // The peak's top lies 800 px below the top edge: gap 800 - 15 = 785 px.
    const float y = 1.0f - 2.0f * 800.0f / 2532.0f;
    struct Case {
        float x;
        float duration;  // 0: at once
    };
    // In the middle at once; to the sides within 0.02 s; farther over 0.15 s.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.45f, 0.02f}, Case{-0.45f, 0.02f},
                          Case{0.7f, 0.15f}, Case{-1.1f, 0.15f}}) {
        BandFixture f(c.x, y);
        f.set.updateBand(f.metrics);
        const auto& animation = f.set.bandAnimation();
        if (c.duration == 0.0f) {
            EXPECT_FALSE(animation.isActive()) << c.x;
            EXPECT_FLOAT_EQ(f.set.band(), 785.0f) << c.x;
            continue;
        }
        ASSERT_TRUE(animation.isActive()) << c.x;
        EXPECT_FLOAT_EQ(animation.duration(), c.duration) << c.x;
        EXPECT_FLOAT_EQ(animation.to(), 785.0f) << c.x;
        // Left alone, the animation lands on the target after its duration.
        double t = 0.0;
        while (animation.isActive() && t < 1.0) {
            f.set.animate(kFrame);
            t += kFrame;
        }
        EXPECT_FLOAT_EQ(f.set.band(), 785.0f) << c.x;
        EXPECT_NEAR(t, c.duration + kFrame, 1.5 * kFrame) << c.x;
    }
}

TEST(LabelBand, ReevaluatedEveryFrameItStillArrives) {
    // The renderer asks for the band every frame: asking again for the same
    // edge must not restart the movement, or it never lands and the labels
    // never settle.
    const float y = 1.0f - 2.0f * 800.0f / 2532.0f;
    for (float x : {0.45f, 0.7f}) {
        BandFixture f(x, y);
        double t = 0.0;
        do {
            f.set.updateBand(f.metrics);
            f.set.animate(kFrame);
            t += kFrame;
        } while (f.set.bandAnimation().isActive() && t < 1.0);
        EXPECT_FALSE(f.set.bandAnimation().isActive()) << x;
        EXPECT_FLOAT_EQ(f.set.band(), 785.0f) << x;
    }
}

TEST(LabelBand, EmptyViewGrowsToTheLabelsRoomAndNotBeyond) {
    BandFixture f(5.0f, 0.0f);  // the only peak far outside every range
    f.set.setBandNow(f.set.bandMin());
    for (int i = 0; i < 60; ++i) {
        f.set.updateBand(f.metrics);
        f.set.animate(kFrame);
    }
    // extent over an empty range is one line: below bandMin, so it stays.
    EXPECT_FLOAT_EQ(f.set.band(), 600.0f);
}

TEST(LabelBand, CaptureKeepsTheBand) {
    BandFixture f(5.0f, 0.0f);
    f.set.setBandNow(700.0f);
    f.set.resetBand(2);  // into the capture
    EXPECT_FLOAT_EQ(f.set.band(), 700.0f);
    f.set.resetBand(0);  // and back out
    EXPECT_FLOAT_EQ(f.set.band(), 700.0f);
    f.set.resetBand(0);  // an ordinary layout change
    EXPECT_FLOAT_EQ(f.set.band(), 600.0f);
}

TEST(LabelBand, LabelsInsideTheBandAreNotAdmitted) {
    BandFixture f(0.0f, 0.0f);
    UiPeakLabel entry(poiAt(2, 0.5f, 0.0f), true);  // 500 m away
    entry.y = 1.0f - 2.0f * 999.0f / 2532.0f;  // 1 px inside the 1000 px band
    EXPECT_FALSE(f.set.admit(entry, 1170, 2532, 1e9f));
    entry.y = 1.0f - 2.0f * 1001.0f / 2532.0f;
    EXPECT_TRUE(f.set.admit(entry, 1170, 2532, 1e9f));
    EXPECT_FALSE(f.set.admit(entry, 1170, 2532, 1.0f));  // beyond the distance limit
}

TEST(LabelBand, NotAtRestWhileAPeakStillPushesIt) {
    // The peak 800 px below the top, left of the middle: the band moves to
    // 785 px in two steps. Labels count as settled only once it is there,
    // not in the still frame before the next step.
    BandFixture f(-0.45f, 1.0f - 2.0f * 800.0f / 2532.0f);
    EXPECT_FALSE(f.set.bandAnimation().isActive());
    EXPECT_FALSE(f.set.bandAtRest());
    for (int i = 0; i < 60 && !f.set.bandAtRest(); ++i) {
        f.set.updateBand(f.metrics);
        f.set.animate(kFrame);
    }
    EXPECT_TRUE(f.set.bandAtRest());
    EXPECT_FLOAT_EQ(f.set.band(), 785.0f);
}

TEST(LabelBand, ALabelCutAtTheLeftEdgeIsLeftOut) {
    // Anchored at the left edge a label would show only the end of its
    // name ("...pf 2571"): it is whole or not shown.
    BandFixture f(0.0f, 0.0f);
    const float line = f.metrics.lineHeight();
    UiPeakLabel entry(poiAt(2, 0.0f, 0.0f), true);
    entry.y = -0.5f;  // well below the band
    entry.setWidth(300.0f);
    const struct {
        float anchor;  // pixels from the left edge
        bool admitted;
    } cases[] = {
        {-20.0f, false},       // left of the view, its text reaching in
        {0.5f * line, false},  // its start cut off
        {1.2f * line, false},
        {1.4f * line, true},  // whole
        {585.0f, true},       // the middle
        {1300.0f, true},      // beyond the right edge: nothing of it shows yet
    };
    for (const auto& c : cases) {
        entry.x = 2.0f * c.anchor / 1170.0f - 1.0f;
        EXPECT_EQ(f.set.admit(entry, 1170, 2532, 1e9f), c.admitted) << c.anchor << " px";
    }
}

TEST(LabelBand, ALabelCutAtTheRightEdgeIsLeftOut) {
    // Rising to the right, a label near the right edge would show only the
    // start of its name ("Cholat"): it is whole or not shown. 300 px of text
    // run 212 px to the right, its cap about a line more.
    BandFixture f(0.0f, 0.0f);
    const float line = f.metrics.lineHeight();
    UiPeakLabel entry(poiAt(2, 0.0f, 0.0f), true);
    entry.y = -0.5f;
    entry.setWidth(300.0f);
    const float room = 1170.0f - 300.0f * 0.7071f;
    const struct {
        float anchor;  // pixels from the left edge
        bool admitted;
    } cases[] = {
        {585.0f, true},
        {room - 1.2f * line, true},   // whole, its cap just inside
        {room - 0.8f * line, false},  // its cap cut
        {room, false},                // its elevation cut
        {1100.0f, false},             // only the start of the name shows
        {1170.0f, false},             // on the edge
        {1200.0f, false},             // beyond it, the start of its pill in view
        {1170.0f + 1.4f * line, true},  // wholly beyond it: it comes in at once
    };
    for (const auto& c : cases) {
        entry.x = 2.0f * c.anchor / 1170.0f - 1.0f;
        EXPECT_EQ(f.set.admit(entry, 1170, 2532, 1e9f), c.admitted) << c.anchor << " px";
    }
}

TEST(LabelBand, ALabelRunningPastTheTopEdgeIsLeftOut) {
    // The band line lies 1000 px below the top; a label needs 0.707 of its
    // length above it, and a line. Cut at the top it would show only the
    // start of its name, which reads as another name: whole or not shown.
    BandFixture f(0.0f, 0.0f);
    const float line = f.metrics.lineHeight();
    UiPeakLabel entry(poiAt(2, 0.0f, 0.0f), true);
    entry.x = -0.9f;  // 58 px from the left edge: its end stays inside on the right
    entry.y = -0.5f;
    const float fits = (1000.0f - line) / 0.7071f;  // the longest whole label
    const struct {
        float width;  // text pixels
        bool admitted;
    } cases[] = {
        {300.0f, true},
        {fits - 0.1f * line, true},
        {fits + 0.1f * line, false},
        {2000.0f, false},
    };
    for (const auto& c : cases) {
        entry.setWidth(c.width);
        EXPECT_EQ(f.set.admit(entry, 1170, 2532, 1e9f), c.admitted) << c.width << " px";
    }
}

TEST(LabelBand, TheBandMakesRoomForAMarksIconAndShift) {
    // Sky above the peak: the band grows to the room its label needs. A
    // mark's label is longer by the mark's icon and stands higher by the
    // shift for the mark's symbol; without them it ran past the top edge.
    for (const bool marked : {false, true}) {
        BandFixture f(0.0f, -0.5f);
        if (marked) {
            auto mark = std::make_shared<POIMark>("m1", 42, LatLng(46.0, 7.8),
                                                  POIMarkGroup::Favorite, "red", "Seed", "", 0);
            mark->setActive(true);
            f.peak->setMark(mark);
        }
        f.set.resetBandToMinimum();
        f.set.getOrCreateEntry(f.peak)->setWidth(1200.0f);
        for (int i = 0; i < 60; ++i) {
            f.set.updateBand(f.metrics);
            f.set.animate(kFrame);
        }
        const float scale = f.metrics.scale;
        const float rise = marked ? (1200.0f + UiPeakLabel::kMarkIconWidth) * 0.7071f +
                                        16.0f * scale * 0.7071f
                                  : 1200.0f * 0.7071f;
        EXPECT_NEAR(f.set.band(), rise + f.metrics.lineHeight(), 1.0f) << marked;
    }
}

TEST(LabelMetricsTest, ACaptureScalesTheLabelsWithItsSize) {
    // A saved picture half the window's size holds the labels at half their
    // size, so that they stand where the window shows them.
    useDisplay(1280, 720, 1.0f);
    EXPECT_FLOAT_EQ(LabelMetrics::current().textScale, 1.0f);
    screenDisplay().scale = 0.5f;
    EXPECT_FLOAT_EQ(LabelMetrics::current().textScale, 0.5f);
    screenDisplay().scale = 1.0f;
}

TEST(LabelBand, OnAShortWindowTheHighestSummitKeepsItsLabel) {
    // 1024 x 576 at density 1: the usual minimum is 177 px, a third of the
    // height. Everest from Gokyo Ri stands 135 px below the top edge, in the
    // middle; its label (150 px, 121 px high on the diagonal) fits above it.
    useDisplay(1024, 576, 1.0f);
    LabelMetrics m;
    m.width = 1024;
    m.height = 576;
    m.scale = 1;
    UiVisiblePeakLabels set;
    set.metrics = m;
    set.setLiveHeight(576);
    set.setProjection(std::make_shared<PlaneProjection>());
    set.computeBandLimits(m);
    set.resetBandToMinimum();
    ASSERT_NEAR(set.bandMin(), 177.2f, 0.1f);
    const auto everest = poiAt(1, 0.0f, 1.0f - 2.0f * 135.0f / 576.0f, 1, "Mount Everest");
    set.setList({everest});
    set.getOrCreateEntry(everest)->setWidth(150.0f);
    set.reprojectList();
    for (int i = 0; i < 30; ++i) {
        set.updateBand(m);
        set.animate(kFrame);
    }
    EXPECT_FLOAT_EQ(set.band(), 130.0f);  // 5 px above the summit
    EXPECT_TRUE(set.bandAtRest());
    EXPECT_TRUE(set.admit(*set.getOrCreateEntry(everest), 1024, 576, 1e9f));

    // Never lower than the widest label needs: a summit 100 px from the top
    // stays unlabelled rather than have its label cut by the top edge.
    const auto higher = poiAt(2, 0.1f, 1.0f - 2.0f * 100.0f / 576.0f, 1, "Higher");
    set.setList({everest, higher});
    set.reprojectList();
    for (int i = 0; i < 30; ++i) {
        set.updateBand(m);
        set.animate(kFrame);
    }
    EXPECT_NEAR(set.band(), 150.0f * 0.70710677f + 14.5f, 0.01f);
    EXPECT_FALSE(set.admit(*set.getOrCreateEntry(higher), 1024, 576, 1e9f));
    EXPECT_TRUE(set.admit(*set.getOrCreateEntry(everest), 1024, 576, 1e9f));
}
