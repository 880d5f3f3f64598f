/*
 * Adapts plain C++ functions to the SignatureBase interface, so that an expression can call them
 * with arguments that are themselves expressions. The constructors derive the result and parameter
 * types from the function pointer's type. At evaluation, invoke runs the argument expressions in
 * order, unpacks each Value to the C++ type the function takes, calls it and converts its Result
 * back to an EvaluationResult. The first argument that fails ends the call with its error, and the
 * function is not run. Fixed parameters are passed as references into local storage or literals;
 * variable ones are gathered in a vector borrowed from a per-thread pool.
 */
#pragma once

#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/Literal.h"

#include <array>

namespace map::style::expression::detail {

// Returns a reference into the given Value, not a copy, so the Value must outlive its use. It must
// already hold a T: std::get throws on any other alternative.
template <class T>
const T& fromValue(const Value& value) {
    if constexpr (std::is_same_v<T, Value>)
        return value;
    else
        return std::get<T>(value);
}

// Takes the result as an rvalue so that a string or array it holds can be moved out instead of
// copied.
template <class R>
EvaluationResult toEvaluationResult(Result<R>&& result) {
    if (!result)
        return result.error();
    // A function declared to return the error type has no value to hand on, so even its success
    // becomes an error, with an empty message.
    if constexpr (std::is_same_v<R, type::ErrorType>)
        return EvaluationError{};
    else if constexpr (std::is_same_v<R, std::array<double, 4>>)
        return toExpressionValue(*result);
    else
        return Value(*std::move(result));
}

// Evaluates arguments in order, stopping at the first error.
// Literal arguments are read in place; the others are evaluated into storage.
template <std::size_t N>
std::optional<EvaluationError> evaluateArguments(const EvaluationContext& ctx,
                                                 const Arguments& args,
                                                 std::array<Value, N>& storage,
                                                 std::array<const Value*, N>& out) {
    // N comes from the function's parameter list and args is not measured here, so the caller must
    // pass at least N arguments.
    for (std::size_t i = 0; i < N; ++i) {
        if (args[i]->getKind() == Kind::Literal) {
            out[i] = &static_cast<const Literal&>(*args[i]).getValue();
            continue;
        }
        auto result = args[i]->evaluate(ctx);
        if (!result)
            return result.error();
        storage[i] = *std::move(result);
        // This pointer leads into the caller's storage array, which therefore has to live until
        // the function has returned.
        out[i] = &storage[i];
    }
    return std::nullopt;
}

// Appends to out, which must come in empty. Literals are evaluated like other arguments here,
// since the vector holds its own values. On an error out keeps the values gathered so far.
template <class T>
std::optional<EvaluationError> evaluateVarargs(const EvaluationContext& ctx, const Arguments& args,
                                               Varargs<T>& out) {
    out.reserve(args.size());
    for (const auto& arg : args) {
        auto result = arg->evaluate(ctx);
        if (!result)
            return result.error();
        if constexpr (std::is_same_v<T, Value>)
            out.push_back(*std::move(result));
        else
            out.push_back(std::get<T>(*std::move(result)));
    }
    return std::nullopt;
}

// Argument vector taken from a per-thread pool, so that varargs calls do not
// allocate on every evaluation. Nested calls take separate vectors.
template <class T>
class PooledVarargs {
public:
    // Takes the vector out of the pool for the object's whole life. A varargs call nested in an
    // argument thus finds another vector or starts an empty one, and cannot overwrite this one.
    PooledVarargs() {
        auto& free = pool();
        if (!free.empty()) {
            values = std::move(free.back());
            free.pop_back();
        }
    }
    ~PooledVarargs() {
        // Clearing drops the elements but keeps the capacity, which is what makes reuse
        // worthwhile.
        values.clear();
        // A call with, say, 100 arguments frees its vector instead, so one large call does not pin
        // memory for the life of the thread.
        if (values.capacity() <= 64)
            pool().push_back(std::move(values));
    }
    PooledVarargs(const PooledVarargs&) = delete;
    PooledVarargs& operator=(const PooledVarargs&) = delete;

    Varargs<T> values;

private:
    static std::vector<Varargs<T>>& pool() {
        thread_local std::vector<Varargs<T>> free;
        return free;
    }
};

// Only declared here. The four partial specialisations below match the accepted function shapes,
// with or without a context and with fixed or variable arguments; the most specialised match wins.
template <class Fn>
class Signature;

// Fixed parameters, no context.
template <class R, class... Params>
class Signature<Result<R> (*)(Params...)> : public SignatureBase {
public:
    using Fn = Result<R> (*)(Params...);
    // Decay strips reference and const, so a parameter of const std::string& is looked up as
    // std::string.
    Signature(Fn fn, std::string name)
        : SignatureBase(expressionTypeOf<R>(),
                        std::vector<type::Type>{expressionTypeOf<std::decay_t<Params>>()...},
                        std::move(name)),
          function(fn) {}

    EvaluationResult invoke(const EvaluationContext& ctx, const Arguments& args) const override {
        return apply(ctx, args, std::index_sequence_for<Params...>{});
    }

private:
    template <std::size_t... I>
    EvaluationResult apply(const EvaluationContext& ctx, const Arguments& args,
                           std::index_sequence<I...>) const {
        // Both arrays stay in this frame because the references passed to the function point into
        // them.
        std::array<Value, sizeof...(Params)> storage;
        std::array<const Value*, sizeof...(Params)> values;
        if (auto error = evaluateArguments(ctx, args, storage, values))
            return *error;
        // C++ leaves the order of a call's arguments open, but the expressions have already run in
        // order above; only the unpacking happens here.
        return toEvaluationResult(function(fromValue<std::decay_t<Params>>(*values[I])...));
    }
    Fn function;
};

// Fixed parameters after the evaluation context.
template <class R, class... Params>
class Signature<Result<R> (*)(const EvaluationContext&, Params...)> : public SignatureBase {
public:
    using Fn = Result<R> (*)(const EvaluationContext&, Params...);
    Signature(Fn fn, std::string name)
        : SignatureBase(expressionTypeOf<R>(),
                        std::vector<type::Type>{expressionTypeOf<std::decay_t<Params>>()...},
                        std::move(name)),
          function(fn) {}

    EvaluationResult invoke(const EvaluationContext& ctx, const Arguments& args) const override {
        return apply(ctx, args, std::index_sequence_for<Params...>{});
    }

private:
    template <std::size_t... I>
    EvaluationResult apply(const EvaluationContext& ctx, const Arguments& args,
                           std::index_sequence<I...>) const {
        std::array<Value, sizeof...(Params)> storage;
        std::array<const Value*, sizeof...(Params)> values;
        if (auto error = evaluateArguments(ctx, args, storage, values))
            return *error;
        // The context goes to the function directly and has no place in the parameter types, so
        // values[0] belongs to the first parameter after it.
        return toEvaluationResult(function(ctx, fromValue<std::decay_t<Params>>(*values[I])...));
    }
    Fn function;
};

// Any number of arguments of one kind.
template <class R, class T>
class Signature<Result<R> (*)(const Varargs<T>&)> : public SignatureBase {
public:
    using Fn = Result<R> (*)(const Varargs<T>&);
    Signature(Fn fn, std::string name)
        : SignatureBase(expressionTypeOf<R>(), VarargsParameter{expressionTypeOf<T>()},
                        std::move(name)),
          function(fn) {}

    EvaluationResult invoke(const EvaluationContext& ctx, const Arguments& args) const override {
        // Declared before the arguments are evaluated, and its destructor gives the vector back on
        // the error return too.
        PooledVarargs<T> pooled;
        Varargs<T>& values = pooled.values;
        if (auto error = evaluateVarargs(ctx, args, values))
            return *error;
        return toEvaluationResult(function(values));
    }

private:
    Fn function;
};

// Both this and the fixed form with a context match such a function; this one is chosen as the
// more specialised.
template <class R, class T>
class Signature<Result<R> (*)(const EvaluationContext&, const Varargs<T>&)> : public SignatureBase {
public:
    using Fn = Result<R> (*)(const EvaluationContext&, const Varargs<T>&);
    Signature(Fn fn, std::string name)
        : SignatureBase(expressionTypeOf<R>(), VarargsParameter{expressionTypeOf<T>()},
                        std::move(name)),
          function(fn) {}

    EvaluationResult invoke(const EvaluationContext& ctx, const Arguments& args) const override {
        PooledVarargs<T> pooled;
        Varargs<T>& values = pooled.values;
        if (auto error = evaluateVarargs(ctx, args, values))
            return *error;
        return toEvaluationResult(function(ctx, values));
    }

private:
    Fn function;
};

}  // namespace map::style::expression::detail
