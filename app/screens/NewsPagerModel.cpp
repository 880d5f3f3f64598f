/*
 * Decides once per process whether there is unseen news and steps through its pages. The shared
 * mode is 0 while undecided, 1 for nothing to show and 2 for unseen news. hasUnseenNews() must run
 * before the constructor, which adds pages only in mode 2.
 */
#include "screens/NewsPagerModel.h"

#include "shell/UserDefaults.h"

int& NewsPagerModel::newsMode() {
    static int mode = 0;
    return mode;
}

bool NewsPagerModel::hasUnseenNews(UserDefaults& defaults) {
    int& mode = newsMode();
    if (mode != 0)
        return mode == 2;
    mode = 1;
    if (const auto stored = defaults.integer("newsid")) {
        if (*stored < kNewsId)
            mode = 2;
    } else if (!defaults.has("newsid")) {
        // With no stored id, the current one is recorded and nothing is shown.
        defaults.setInteger("newsid", kNewsId);
    }
    return mode == 2;
}

NewsPagerModel::NewsPagerModel(UserDefaults& defaults, std::function<void()> resumeStartup)
    : defaults_(defaults), resumeStartup_(std::move(resumeStartup)) {
    if (newsMode() == 2)
        pages_ = {{"app_news_v4800_p1_title", "app_news_v4800_p1_text", "news_elevationmodel", false},
                  {"app_news_v4800_p2_title", "app_news_v4800_p2_text", "hint_offlinemode", false},
                  {"", "", "", true}};
}

void NewsPagerModel::present() {
    if (newsMode() == 2)
        defaults_.setInteger("newsid", kNewsId);
}

void NewsPagerModel::showNextPage() {
    if (finished_ || current_ + 1 >= pages_.size())
        return;
    // The last entry is only an end marker: moving on from the second page finishes and never
    // displays it.
    if (pages_[current_ + 1].last) {
        finish();
        return;
    }
    ++current_;
}

void NewsPagerModel::swipe(bool towardsNext) {
    if (finished_)
        return;
    if (!towardsNext) {
        if (current_ > 0)
            --current_;
        return;
    }
    showNextPage();
}

void NewsPagerModel::finish() {
    if (finished_)
        return;
    if (newsMode() == 2)
        defaults_.setInteger("newsid", kNewsId);
    // Reset only after the check above, which needs mode 2 to store the id.
    newsMode() = 1;
    finished_ = true;
    if (resumeStartup_)
        resumeStartup_();
}
