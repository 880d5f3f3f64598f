/*
 * Registers lambdas that record their calls, fires the list and checks order, arguments and count.
 * One test adds an observer from inside a callback, another from the main thread while a second
 * thread keeps firing.
 */
#include "core/ObserverList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(ObserverListTest, FiresInRegistrationOrderWithTheArguments) {
    ObserverList<int, std::string> list;
    std::vector<std::string> calls;
    list += [&](int v, const std::string& s) { calls.push_back("a" + std::to_string(v) + s); };
    list += [&](int v, const std::string& s) { calls.push_back("b" + std::to_string(v) + s); };
    list.add({});  // ignored
    EXPECT_EQ(list.size(), 2u);
    list.fire(7, "x");
    list(8, "y");
    EXPECT_EQ(calls, (std::vector<std::string>{"a7x", "b7x", "a8y", "b8y"}));
}

TEST(ObserverListTest, ObserverAddedWhileFiringJoinsFromTheNextFire) {
    ObserverList<> list;
    int late = 0;
    list += [&] {
        // The guard keeps the second fire, at size 2, from adding another observer.
        if (list.size() == 1)
            list += [&] { ++late; };
    };
    list.fire();
    EXPECT_EQ(late, 0);
    list.fire();
    EXPECT_EQ(late, 1);
}

TEST(ObserverListTest, WiringWhileAnotherThreadFiresIsSafe) {
    ObserverList<int> list;
    std::atomic<int> sum{0};
    std::atomic<bool> done{false};
    std::thread firer([&] {
        while (!done.load())
            list.fire(1);
    });
    for (int i = 0; i < 100; ++i)
        list += [&](int v) { sum += v; };
    done = true;
    firer.join();
    // By now the 100 observers are registered, so this fire alone adds 100; earlier ones add an
    // amount that depends on timing.
    list.fire(1);
    EXPECT_GE(sum.load(), 100);
}
