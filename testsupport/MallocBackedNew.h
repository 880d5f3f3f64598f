#pragma once

// Replaces every form of the global operator new and delete by ones served
// from malloc, for a test program that counts or bounds its allocations.
// Include it in exactly one source of the program, after that source has
// defined the two allocators it calls:
//
//   void* allocate(std::size_t size);                              // throws std::bad_alloc
//   void* allocateAligned(std::size_t size, std::align_val_t align);
//
// The forms that return null instead of throwing (std::stable_sort's buffer)
// come from the same allocators, so the replaced delete frees what every
// form returned.

#include <cstdlib>
#include <new>

namespace mallocbackednew {

template <typename Allocate>
void* nullOnFailure(Allocate allocate) noexcept {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace mallocbackednew

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return mallocbackednew::nullOnFailure([&] { return allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return mallocbackednew::nullOnFailure([&] { return allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return mallocbackednew::nullOnFailure([&] { return allocateAligned(size, align); });
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return mallocbackednew::nullOnFailure([&] { return allocateAligned(size, align); });
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
