#include <gtest/gtest.h>

#include <string>

#include "devices/CircularQueue.h"

namespace {

using Queue = CircularQueue<std::string>;

std::string slots(const Queue& queue) {
    std::string text;
    for (std::size_t i = 0; i < queue.maxElements(); ++i)
        text += (i ? "," : "") + queue.slot(i).value_or("-");
    return text;
}

struct Step {
    const char* operations;  // e = enqueue the next letter, d = dequeue, c = clear
    const char* slots;
    std::size_t start, end;
    const char* peek;        // "-" for none
    const char* dequeued;    // what the last dequeue gave, "-" for none
};

class CircularQueueSlots : public testing::TestWithParam<Step> {};

TEST_P(CircularQueueSlots, FollowsTheSlotTable) {
    const Step& step = GetParam();
    Queue queue(3);
    char next = 'a';
    std::string dequeued = "-";
    for (const char* op = step.operations; *op; ++op) {
        if (*op == 'e')
            queue.enqueue(std::string(1, next++));
        else if (*op == 'd')
            dequeued = queue.dequeue().value_or("-");
        else if (*op == 'c')
            queue.clear();
    }
    EXPECT_EQ(slots(queue), step.slots);
    EXPECT_EQ(queue.start(), step.start);
    EXPECT_EQ(queue.end(), step.end);
    EXPECT_EQ(queue.peek().value_or("-"), step.peek);
    EXPECT_EQ(dequeued, step.dequeued);
    // Never set: a write over the oldest slot is how the ring stays bounded.
    EXPECT_FALSE(queue.full());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CircularQueueSlots,
    testing::Values(Step{"", "-,-,-", 0, 0, "-", "-"},
                    Step{"e", "-,a,-", 0, 1, "a", "-"},
                    Step{"eee", "c,a,b", 0, 0, "c", "-"},
                    // The fourth replaces the first, in slot 1.
                    Step{"eeee", "c,d,b", 0, 1, "d", "-"},
                    // A dequeue on a new queue moves start and gives nothing.
                    Step{"d", "-,-,-", 1, 0, "-", "-"},
                    // a sits in slot 1; start moves on to 2 and finds nothing.
                    Step{"de", "-,a,-", 1, 1, "a", "-"},
                    Step{"ded", "-,a,-", 2, 1, "a", "-"},
                    Step{"ed", "-,-,-", 1, 1, "-", "a"},
                    // Clear empties every slot; the next enqueue writes slot 1 again.
                    Step{"eeeec", "-,-,-", 0, 0, "-", "-"},
                    Step{"eeeece", "-,e,-", 0, 1, "e", "-"}));

}  // namespace
