#pragma once

#include <string>
#include <utility>
#include <variant>

namespace map::style::expression {

/// Failure of an evaluation, carried as a value.
struct EvaluationError {
    std::string message;
    friend bool operator==(const EvaluationError&, const EvaluationError&) = default;
};

/// Either a value of T or an evaluation error.
template <class T>
class Result {
public:
    Result(const T& value) : data(std::in_place_index<1>, value) {}
    Result(T&& value) : data(std::in_place_index<1>, std::move(value)) {}
    Result(EvaluationError error) : data(std::in_place_index<0>, std::move(error)) {}
    /// A value built in place from the arguments of one of T's constructors.
    template <class... Args>
    explicit Result(std::in_place_t, Args&&... args)
        : data(std::in_place_index<1>, std::forward<Args>(args)...) {}
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, EvaluationError> &&
             !std::is_same_v<std::decay_t<U>, Result>) Result(U&& value)
        : data(std::in_place_index<1>, T(std::forward<U>(value))) {}

    explicit operator bool() const noexcept { return data.index() == 1; }
    const T& operator*() const& { return std::get<1>(data); }
    T&& operator*() && { return std::get<1>(std::move(data)); }
    const T* operator->() const { return &std::get<1>(data); }
    const EvaluationError& error() const { return std::get<0>(data); }

private:
    std::variant<EvaluationError, T> data;
};

}  // namespace map::style::expression
