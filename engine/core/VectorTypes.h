#pragma once

#include <array>

/// A 4x4 matrix of 16 floats, column-major, applied to column vectors
/// (clip = projection · view · point), translation in elements 12..14: the
/// layout the graphics layer takes for view transforms and uniforms.
using Matrix4 = std::array<float, 16>;

/// Small float vectors of the renderer's world space (X east, Y up, Z south).
/// A `Vec2f` on the ground holds (east, south), world X then Z; on the screen
/// it holds (x, y).

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2f() noexcept = default;
    constexpr Vec2f(float xValue, float yValue) noexcept : x(xValue), y(yValue) {}
    friend constexpr bool operator==(const Vec2f&, const Vec2f&) noexcept = default;
};

/// Linear blend for eased animations (found by argument lookup).
inline Vec2f blendValues(const Vec2f& from, const Vec2f& to, float e) noexcept {
    return {from.x * (1.0f - e) + to.x * e, from.y * (1.0f - e) + to.y * e};
}

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3f() noexcept = default;
    constexpr Vec3f(float xValue, float yValue, float zValue) noexcept
        : x(xValue), y(yValue), z(zValue) {}
    friend constexpr bool operator==(const Vec3f&, const Vec3f&) noexcept = default;
};

struct Vec4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec4f() noexcept = default;
    constexpr Vec4f(float xValue, float yValue, float zValue, float wValue) noexcept
        : x(xValue), y(yValue), z(zValue), w(wValue) {}
    friend constexpr bool operator==(const Vec4f&, const Vec4f&) noexcept = default;
};
