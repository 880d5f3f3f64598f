#pragma once

#include <cstddef>

/// Counts the heap allocations (operator new) made on the calling thread
/// while an instance lives. Lets tests check that a path allocates nothing.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const;
};
