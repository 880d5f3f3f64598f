#pragma once

#include <functional>
#include <string>
#include <vector>

class UserDefaults;

/// The news pages shown once after an update that brought news, before the
/// start-up goes on: two pages of the current news and an empty last page
/// whose arrival closes the pager. "newsid" holds the last news seen. UI
/// thread.
class NewsPagerModel {
public:
    static constexpr long long kNewsId = 4800;

    struct Page {
        std::string titleKey;
        std::string textKey;
        std::string image;
        bool last = false;  ///< the empty page that closes the pager
    };

    /// Decides once per process (0 undecided, 1 nothing to show, 2 news):
    /// a fresh installation stores the current number and shows nothing;
    /// a stored number below it means news. Answers whether there are news.
    static bool hasUnseenNews(UserDefaults& defaults);
    /// The process-wide decision (tests reset it).
    static int& newsMode();

    /// The pager over the start-up; `resumeStartup` runs once it closes.
    NewsPagerModel(UserDefaults& defaults, std::function<void()> resumeStartup);

    /// Presented: the news count as seen from now on.
    void present();
    const std::vector<Page>& pages() const { return pages_; }
    std::size_t current() const { return current_; }
    /// Dots of the page indicator: the pages but the empty last one.
    std::size_t presentationCount() const { return pages_.empty() ? 0 : pages_.size() - 1; }
    std::size_t presentationIndex() const { return current_; }
    bool finished() const { return finished_; }

    /// The next button: the next news page, or the end on the last one.
    void showNextPage();
    /// A swipe towards the next page (left) or the previous one (right);
    /// a swipe towards the empty page ends the pager as soon as it starts.
    void swipe(bool towardsNext);
    /// Closes the pager and continues the start-up.
    void finish();

private:
    UserDefaults& defaults_;
    std::function<void()> resumeStartup_;
    std::vector<Page> pages_;
    std::size_t current_ = 0;
    bool finished_ = false;
};
