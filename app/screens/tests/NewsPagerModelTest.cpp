/*
 * Drives the news pager against a real UserDefaults, where the number under "newsid" tells whether
 * the news has been seen. Each test that builds a pager first asks hasUnseenNews, whose answer is
 * held in newsMode for the rest of the process. The pager is then moved with buttons or swipes
 * until it closes, which runs the resume callback once and leaves 4800 stored. Because newsMode
 * outlives a single test, the fixture sets it to 0 before and after each one.
 */
#include <gtest/gtest.h>

#include "screens/NewsPagerModel.h"
#include "shell/UserDefaults.h"

namespace {

class NewsPagerTest : public ::testing::Test {
protected:
    void SetUp() override { NewsPagerModel::newsMode() = 0; }
    void TearDown() override { NewsPagerModel::newsMode() = 0; }
    UserDefaults defaults;
};

TEST_F(NewsPagerTest, TheStoredNumberDecidesOncePerProcess) {
    const struct {
        std::optional<long long> stored;
        bool news;
        long long after;
    } cases[] = {{std::nullopt, false, 4800}, {4700, true, 4700}, {4799, true, 4799},
                 {4800, false, 4800},        {5000, false, 5000}, {-1, true, -1}};
    // Below 4800 counts as unseen, even -1, and the stored number stays as it was. With no number
    // stored there is no news and 4800 is written.
    for (const auto& c : cases) {
        NewsPagerModel::newsMode() = 0;
        defaults.remove("newsid");
        if (c.stored)
            defaults.setInteger("newsid", *c.stored);
        EXPECT_EQ(NewsPagerModel::hasUnseenNews(defaults), c.news) << c.stored.value_or(0);
        EXPECT_EQ(defaults.integer("newsid"), c.after);
        // Decided: a changed store does not change the answer in this process.
        defaults.setInteger("newsid", c.news ? 9999 : 1);
        // The store now holds 9999 after news and 1 after none, so reading it again would flip the
        // answer.
        EXPECT_EQ(NewsPagerModel::hasUnseenNews(defaults), c.news);
    }
    // Something under the key that is no number: no news, nothing written.
    NewsPagerModel::newsMode() = 0;
    defaults.setText("newsid", "seen");
    EXPECT_FALSE(NewsPagerModel::hasUnseenNews(defaults));
    EXPECT_EQ(defaults.text("newsid"), "seen");
}

TEST_F(NewsPagerTest, TwoPagesWithTwoDotsNextClosesOnTheSecond) {
    defaults.setInteger("newsid", 4700);
    ASSERT_TRUE(NewsPagerModel::hasUnseenNews(defaults));
    int resumed = 0;
    NewsPagerModel pager(defaults, [&] { ++resumed; });
    pager.present();
    EXPECT_EQ(defaults.integer("newsid"), 4800) << "seen as soon as the pager is up";
    // Three pages but two dots: the third is the empty one marked last, and reaching it closes the
    // pager.
    ASSERT_EQ(pager.pages().size(), 3u);
    EXPECT_EQ(pager.pages()[0].titleKey, "app_news_v4800_p1_title");
    EXPECT_EQ(pager.pages()[1].textKey, "app_news_v4800_p2_text");
    EXPECT_EQ(pager.pages()[1].image, "hint_offlinemode");
    EXPECT_TRUE(pager.pages()[2].last);
    EXPECT_EQ(pager.presentationCount(), 2u);
    pager.swipe(false);
    EXPECT_EQ(pager.current(), 0u) << "nothing before the first page";
    pager.showNextPage();
    EXPECT_EQ(pager.current(), 1u);
    EXPECT_EQ(resumed, 0);
    pager.showNextPage();
    EXPECT_TRUE(pager.finished());
    EXPECT_EQ(resumed, 1);
    pager.showNextPage();
    pager.finish();
    EXPECT_EQ(resumed, 1) << "the start-up continues once";
    EXPECT_FALSE(NewsPagerModel::hasUnseenNews(defaults)) << "a later appearance shows nothing";
}

TEST_F(NewsPagerTest, ASwipeTowardsTheEmptyPageFinishes) {
    defaults.setInteger("newsid", 4700);
    ASSERT_TRUE(NewsPagerModel::hasUnseenNews(defaults));
    int resumed = 0;
    NewsPagerModel pager(defaults, [&] { ++resumed; });
    // The page index goes 0, 1, 0, 1, and the fourth swipe closes the pager.
    pager.swipe(true);
    pager.swipe(false);
    EXPECT_EQ(pager.current(), 0u);
    pager.swipe(true);
    pager.swipe(true);
    EXPECT_TRUE(pager.finished());
    EXPECT_EQ(resumed, 1);
    // present() was not called here, yet the number is stored.
    EXPECT_EQ(defaults.integer("newsid"), 4800);
}

TEST_F(NewsPagerTest, WithoutNewsThereAreNoPages) {
    defaults.setInteger("newsid", 4800);
    EXPECT_FALSE(NewsPagerModel::hasUnseenNews(defaults));
    NewsPagerModel pager(defaults, {});
    EXPECT_TRUE(pager.pages().empty());
    EXPECT_EQ(pager.presentationCount(), 0u);
}

}  // namespace
