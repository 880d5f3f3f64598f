/*
 * Parses expressions for the tests and writes feature values as JSON text. Parsed does its work in
 * the constructor and keeps the document, the context with its errors and the result together.
 */
#pragma once

#include "TestFeature.h"
#include "map/style/expression/AllExpressions.h"
#include "map/util/FeatureValueWriter.h"

#include <string>

namespace map::style::expression::test {

/// Parses JSON text as an expression with an optional expected type.
struct Parsed {
    JSDocument document;
    ParsingContext context;
    ParseResult result;

    explicit Parsed(const std::string& json, std::optional<type::Type> expected = std::nullopt,
                    bool layerProperty = false)
        : context(std::move(expected)) {
        // Full precision rounds each number to the nearest double, so literals equal the same
        // constants in C++.
        document.Parse<rapidjson::kParseFullPrecisionFlag>(json.c_str());
        result = layerProperty ? context.parseLayerPropertyExpression(Convertible(document))
                               : context.parseExpression(Convertible(document));
    }
    // The result has to hold an expression; check it first where parsing may fail.
    const Expression& operator*() const { return **result; }
};

inline std::string toJSON(const FeatureValue& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    util::writeFeatureValue(writer, value);
    return buffer.GetString();
}

}  // namespace map::style::expression::test
