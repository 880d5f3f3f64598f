// How often and when the settings file is written: one write per click, off
// the clicking thread, read back at once, and on disk by the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/DurableFile.h"
#include "shell/Settings.h"
#include "shell/ShellViewPoint.h"
#include "shell/UserDefaults.h"
#include "testsupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

/// The durable writer, counted; it can be held at the door until released,
/// as a slow disk holds it.
class CountingWriter {
public:
    UserDefaults::FileWriter writer() {
        return [this](const std::string& path, std::string_view text, std::string* error) {
            {
                std::unique_lock lock(mutex_);
                ++started_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !held_; });
            }
            const bool written = writeFileDurably(path, text, error);
            writes_.fetch_add(1);
            return written;
        };
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    /// Waits until `count` writes have begun (the first one held, say).
    bool waitStarted(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30) * testTimeScale(),
                                 [&] { return started_ >= count; });
    }
    int writes() const { return writes_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int started_ = 0;
    std::atomic<int> writes_{0};
};

class SettingsWrites : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("orvanta-writes-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.json").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string path;
};

/// The clicks that store several values at once.
struct Click {
    const char* what;
    std::function<void(UserDefaults&)> press;
    std::function<void(const UserDefaults&)> check;  // the values it stored
};

const Click kClicks[] = {
    {"Sun On/Off (Settings::save)",
     [](UserDefaults& defaults) {
         Settings settings(defaults, true);
         settings.showSun = !settings.showSun;
         settings.theme = 1;
         settings.save(defaults);
     },
     [](const UserDefaults& defaults) {
         EXPECT_EQ(defaults.boolean("settings.showsun"), false);
         EXPECT_EQ(defaults.integer("settings.theme"), 1);
         EXPECT_EQ(defaults.boolean("settings.showcoordinategrid"), false);
     }},
    {"a link to a new place (ViewPoint::saveAsLast)",
     [](UserDefaults& defaults) {
         shell::ViewPoint::saveAsLast(shell::ViewPoint("Gokyo Ri", 2, 27.96155, 86.68295), defaults);
     },
     [](const UserDefaults& defaults) {
         EXPECT_EQ(defaults.text("viewpoint.name"), "Gokyo Ri");
         EXPECT_EQ(defaults.number("viewpoint.latitude"), 27.96155);
         EXPECT_EQ(defaults.integer("viewpoint.source"), 2);
         EXPECT_TRUE(defaults.date("viewpoint.timestamp"));
     }},
};

TEST_F(SettingsWrites, AClickWritesTheFileOnce) {
    for (const Click& click : kClicks) {
        fs::remove(path);
        CountingWriter disk;
        UserDefaults defaults(path, disk.writer());
        click.press(defaults);
        EXPECT_TRUE(defaults.synchronize()) << click.what;
        EXPECT_EQ(disk.writes(), 1) << click.what;
        // What the file holds is what was set.
        const UserDefaults stored(path);
        click.check(stored);
    }
}

TEST_F(SettingsWrites, AClickDoesNotWaitForTheDiskAndIsReadAtOnce) {
    for (const Click& click : kClicks) {
        fs::remove(path);
        CountingWriter disk;
        disk.hold();
        UserDefaults defaults(path, disk.writer());
        click.press(defaults);
        // The write has begun and waits on the disk; the click has returned
        // and its values are read back already.
        ASSERT_TRUE(disk.waitStarted(1)) << click.what;
        EXPECT_EQ(disk.writes(), 0) << click.what;
        click.check(defaults);
        EXPECT_FALSE(fs::exists(path)) << click.what;
        disk.release();
        EXPECT_TRUE(defaults.synchronize()) << click.what;
        click.check(UserDefaults(path));
    }
}

TEST_F(SettingsWrites, ClicksDuringASlowWriteAreWrittenTogether) {
    CountingWriter disk;
    disk.hold();
    UserDefaults defaults(path, disk.writer());
    Settings settings(defaults, true);
    settings.save(defaults);
    ASSERT_TRUE(disk.waitStarted(1));
    // Five more clicks while the first write waits on the disk.
    for (std::uint32_t theme = 0; theme < 5; ++theme) {
        settings.theme = theme % 3;
        settings.showSun = !settings.showSun;
        settings.save(defaults);
    }
    disk.release();
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(disk.writes(), 2);  // the held one and the newest
    const Settings stored(UserDefaults(path), true);
    EXPECT_EQ(stored.theme, 1u);
    EXPECT_EQ(stored.showSun, settings.showSun);
}

TEST_F(SettingsWrites, WhatWasSetIsOnDiskWhenTheStoreIsGone) {
    // The program's end: the last click is still waiting on a slow disk when
    // the store goes.
    CountingWriter disk;
    std::thread release;
    {
        UserDefaults defaults(path, disk.writer());
        disk.hold();
        kClicks[1].press(defaults);
        ASSERT_TRUE(disk.waitStarted(1));
        kClicks[0].press(defaults);
        release = std::thread([&] { disk.release(); });
    }
    release.join();
    EXPECT_EQ(disk.writes(), 2);
    const UserDefaults stored(path);
    kClicks[0].check(stored);
    kClicks[1].check(stored);
}

TEST_F(SettingsWrites, AFailedWriteIsToldOnceItRanAndASecondTryClearsIt) {
    bool refuse = true;
    std::mutex mutex;
    UserDefaults defaults(path, [&](const std::string& file, std::string_view text, std::string* error) {
        const std::lock_guard lock(mutex);
        if (refuse) {
            *error = "cannot write " + file + ": No space left on device";
            return false;
        }
        return writeFileDurably(file, text, error);
    });
    defaults.setBool("settings.showmoon", true);
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.problem(), "the settings cannot be saved (cannot write " + path +
                                      ": No space left on device); changes last until the program ends");
    EXPECT_EQ(defaults.boolean("settings.showmoon"), true);
    EXPECT_FALSE(fs::exists(path));
    {
        const std::lock_guard lock(mutex);
        refuse = false;
    }
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.problem(), "");
    EXPECT_EQ(UserDefaults(path).boolean("settings.showmoon"), true);
}

}  // namespace
