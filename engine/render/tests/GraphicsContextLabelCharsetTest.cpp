// The label atlas grows with the names around the observer: the source of
// names (the POI provider) is asked for the characters of the peaks near the
// position, so a name with a letter outside the default set ("Schönberg")
// gets its glyph, and the shell is asked once to redraw the atlas. Runs on
// the recording back end.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CommandQueue.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/GraphicsContext.h"
#include "ui/text/GlyphSet.h"

namespace {

/// Answers every charset question with fixed names and counts the questions.
class NamesProvider {
public:
    explicit NamesProvider(std::vector<std::string> names) : names_(std::move(names)) {}
    CharsetSource source() {
        return [this](const LatLng&, const CharsetSink& glyphs) {
            ++asked;
            for (const auto& name : names_)
                glyphs(name);
        };
    }
    int asked = 0;

private:
    std::vector<std::string> names_;
};

std::vector<std::string> drain(CommandQueue& queue) {
    std::vector<std::string> out;
    while (!queue.isEmpty())
        out.push_back(queue.dequeue());
    return out;
}

class GraphicsContextLabelCharsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        init.resolution.width = 64;
        init.resolution.height = 64;
        ASSERT_TRUE(gfx::init(init));
        grids_ = std::make_shared<RectDataSet>();
        graphics_ = std::make_unique<GraphicsContext>(grids_, commands_);
        graphics_->init("");
        drain(commands_);
    }
    void TearDown() override {
        graphics_.reset();
        grids_.reset();
        gfx::shutdown();
    }

    std::shared_ptr<RectDataSet> grids_;
    CommandQueue commands_;
    std::unique_ptr<GraphicsContext> graphics_;
};

TEST_F(GraphicsContextLabelCharsetTest, NamesAroundTheObserverJoinTheAtlas) {
    auto provider = std::make_shared<NamesProvider>(std::vector<std::string>{"Schönberg", "Ŝtōl"});
    ASSERT_GT(graphics_->labelGlyphs().countMissing("öŜō"), 0);

    graphics_->updateLabelCharacters(LatLng(47.1, 9.6), provider->source(), GlyphSet(false),
                                     commands_);

    EXPECT_EQ(provider->asked, 1);
    EXPECT_EQ(graphics_->labelGlyphs().countMissing("Schönberg Ŝtōl"), 0);
    EXPECT_EQ(drain(commands_).size(), 1u);

    // Nothing new around the same place: no second redraw.
    graphics_->updateLabelCharacters(LatLng(47.1, 9.6), provider->source(), GlyphSet(false),
                                     commands_);
    EXPECT_TRUE(commands_.isEmpty());
}

TEST_F(GraphicsContextLabelCharsetTest, ProviderIsAskedOnlyForAPlaceOnTheMap) {
    struct Case {
        LatLng position;
        bool asked;
    };
    const Case cases[] = {
        {LatLng(85.0, 180.0), true},
        {LatLng(-85.0, -180.0), true},
        {LatLng(85.5, 9.0), false},
        {LatLng(47.0, 180.5), false},
    };
    for (const auto& c : cases) {
        auto provider = std::make_shared<NamesProvider>(std::vector<std::string>{"ß"});
        graphics_->updateLabelCharacters(c.position, provider->source(), GlyphSet(false),
                                         commands_);
        EXPECT_EQ(provider->asked == 1, c.asked)
            << c.position.latitude << "," << c.position.longitude;
    }
}

TEST_F(GraphicsContextLabelCharsetTest, MarkNamesJoinWithoutAProvider) {
    GlyphSet marks(false);
    marks.addText("Hütte");
    graphics_->updateLabelCharacters(LatLng(47.1, 9.6), {}, marks, commands_);
    EXPECT_EQ(graphics_->labelGlyphs().countMissing("ü"), 0);
    const auto commands = drain(commands_);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].rfind("labeltexture redraw ", 0), 0u) << commands[0];
}

}  // namespace
