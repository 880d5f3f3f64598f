#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace map::style::expression {

/// Failure of an evaluation, carried as a value.
struct EvaluationError {
    std::string message;
    friend bool operator==(const EvaluationError&, const EvaluationError&) = default;
};

/// Whether a held T must have its destructor run. A type whose values are often of a kind
/// that owns nothing (as expression values mostly are) says so here, and results of that kind
/// end without the call: per-feature evaluation creates and drops one result per feature.
template <class T>
struct ResultDestruction {
    static bool needed(const T&) noexcept { return !std::is_trivially_destructible_v<T>; }
};

/// Either a value of T or an evaluation error.
template <class T>
class Result {
public:
    Result(const T& v) : ok(true) { ::new (&value) T(v); }
    Result(T&& v) : ok(true) { ::new (&value) T(std::move(v)); }
    Result(EvaluationError error) : ok(false) {
        ::new (&failure) EvaluationError(std::move(error));
    }
    /// A value built in place from the arguments of one of T's constructors.
    template <class... Args>
    explicit Result(std::in_place_t, Args&&... args) : ok(true) {
        ::new (&value) T(std::forward<Args>(args)...);
    }
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, EvaluationError> &&
             !std::is_same_v<std::decay_t<U>, Result>) Result(U&& v)
        : ok(true) {
        ::new (&value) T(std::forward<U>(v));
    }

    Result(const Result& other) : ok(other.ok) {
        if (ok)
            ::new (&value) T(other.value);
        else
            ::new (&failure) EvaluationError(other.failure);
    }
    Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) : ok(other.ok) {
        if (ok)
            ::new (&value) T(std::move(other.value));
        else
            ::new (&failure) EvaluationError(std::move(other.failure));
    }
    Result& operator=(const Result& other) {
        if (this != &other) {
            Result copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Result& operator=(Result&& other) noexcept(
        std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_assignable_v<T>) {
        if (this == &other)
            return *this;
        if (ok && other.ok) {
            value = std::move(other.value);
        } else if (!ok && !other.ok) {
            failure = std::move(other.failure);
        } else {
            destroy();
            ok = other.ok;
            if (ok)
                ::new (&value) T(std::move(other.value));
            else
                ::new (&failure) EvaluationError(std::move(other.failure));
        }
        return *this;
    }
    ~Result() { destroy(); }

    explicit operator bool() const noexcept { return ok; }
    // Reading the side a result does not hold is a programming error; it throws as the
    // checked access of a variant does.
    const T& operator*() const& { return checkedValue(); }
    T&& operator*() && { return std::move(const_cast<T&>(checkedValue())); }
    const T* operator->() const { return &checkedValue(); }
    const EvaluationError& error() const {
        if (ok)
            throw std::bad_variant_access();
        return failure;
    }

private:
    const T& checkedValue() const {
        if (!ok)
            throw std::bad_variant_access();
        return value;
    }
    void destroy() noexcept {
        if (!ok)
            failure.~EvaluationError();
        else if (ResultDestruction<T>::needed(value))
            value.~T();
    }

    union {
        EvaluationError failure;
        T value;
    };
    bool ok;
};

}  // namespace map::style::expression
