// Where expression nodes come from: a plain build hands a freed node to the next node of its size
// class, a sanitizer build allocates each node on its own, so that the sanitizer sees a freed
// node used again.
#include "ExpressionTestUtil.h"
#include "base/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <utility>

namespace map::style::expression {
namespace {

// A thread sanitizer's allocator keeps sizes in 16-byte classes as the node lists do: the
// addresses tell nothing there.
#if !ORVANTA_THREAD_SANITIZER
// A 33-byte node freed, then a 48-byte one taken, on a thread of their own, whose lists start
// empty. Both lie in the lists' 33..48 class; the allocator (glibc's, and the address
// sanitizer's, which also holds freed memory back for a while) serves them from different bins.
std::pair<std::uintptr_t, std::uintptr_t> freedAndNext() {
    std::pair<std::uintptr_t, std::uintptr_t> addresses;
    std::thread([&addresses] {
        void* first = Expression::operator new(33);
        addresses.first = reinterpret_cast<std::uintptr_t>(first);
        Expression::operator delete(first, 33);
        void* second = Expression::operator new(48);
        addresses.second = reinterpret_cast<std::uintptr_t>(second);
        Expression::operator delete(second, 48);
    }).join();
    return addresses;
}

TEST(ExpressionNodes, AFreedNodeServesTheNextOfItsSizeOnlyWithoutTheAddressSanitizer) {
    const auto [first, second] = freedAndNext();
    if (ORVANTA_ADDRESS_SANITIZER)
        EXPECT_NE(first, second) << "the node lists are on under the address sanitizer";
    else
        EXPECT_EQ(first, second) << "the node lists are off";
}
#endif

#if ORVANTA_ADDRESS_SANITIZER
TEST(ExpressionNodesDeathTest, AFreedNodeUsedAgainIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::Parsed parsed(R"(["+", 1, ["get", "a"]])");
            const auto* node =
                reinterpret_cast<const volatile unsigned char*>(parsed.result->get());
            parsed.result->reset();
            // A byte of the freed node, read as memory: a call through it would
            // meet the undefined-behaviour sanitizer's check of its table of
            // virtual functions first, which a node kept in a list fails too.
            std::printf("%d\n", node[sizeof(void*)]);
        },
        "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace map::style::expression
