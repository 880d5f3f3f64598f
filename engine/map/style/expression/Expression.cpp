#include "map/style/expression/Expression.h"

#include "map/style/expression/Coalesce.h"
#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/Interpolate.h"
#include "map/style/expression/Let.h"
#include "map/style/expression/Step.h"

#include "base/Sanitizers.h"

namespace map::style::expression {

using namespace std::string_view_literals;

namespace {

// Sanitizer builds allocate every node on its own, so that the sanitizers see each one.
constexpr bool poolNodes = !ORVANTA_ADDRESS_SANITIZER && !ORVANTA_THREAD_SANITIZER;

// Freed nodes by size in steps of 16 bytes, up to 512 bytes and 256 nodes per size; larger
// nodes and the nodes beyond that go back to the allocator.
constexpr std::size_t nodeStep = 16;
constexpr std::size_t nodeSizes = 32;
constexpr uint32_t nodesKept = 256;

struct FreeNode {
    FreeNode* next;
};

// A thread's freed nodes. Plain data, so that reaching it costs no initialisation check; the
// lists are handed back to the allocator when the thread ends, by a guard set up on the first
// node kept.
struct NodeLists {
    FreeNode* heads[nodeSizes];
    uint32_t counts[nodeSizes];
    bool guarded;
    bool closed;  // the thread is ending: nodes go straight back to the allocator
};
thread_local NodeLists nodeLists;

struct NodeListsGuard {
    ~NodeListsGuard() {
        nodeLists.closed = true;
        for (FreeNode*& head : nodeLists.heads) {
            while (head) {
                FreeNode* next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
    }
};

void* takeNode(std::size_t sizeClass) {
    FreeNode* node = nodeLists.heads[sizeClass];
    if (!node)
        return nullptr;
    nodeLists.heads[sizeClass] = node->next;
    --nodeLists.counts[sizeClass];
    return node;
}

bool keepNode(void* pointer, std::size_t sizeClass) {
    if (nodeLists.closed || nodeLists.counts[sizeClass] >= nodesKept)
        return false;
    if (!nodeLists.guarded) {
        thread_local NodeListsGuard guard;
        nodeLists.guarded = true;
    }
    auto* node = static_cast<FreeNode*>(pointer);
    node->next = nodeLists.heads[sizeClass];
    nodeLists.heads[sizeClass] = node;
    ++nodeLists.counts[sizeClass];
    return true;
}

}  // namespace

void* Expression::operator new(std::size_t size) {
    const std::size_t sizeClass = (size + nodeStep - 1) / nodeStep;
    if (!poolNodes || sizeClass >= nodeSizes)
        return ::operator new(size);
    if (void* node = takeNode(sizeClass))
        return node;
    return ::operator new(sizeClass* nodeStep);
}

void Expression::operator delete(void* pointer, std::size_t size) noexcept {
    const std::size_t sizeClass = (size + nodeStep - 1) / nodeStep;
    if (poolNodes && sizeClass < nodeSizes && keepNode(pointer, sizeClass))
        return;
    ::operator delete(pointer);
}

FeatureValue Expression::serialize() const {
    std::vector<FeatureValue> serialized{getOperator()};
    eachChild([&](const Expression& child) { serialized.push_back(child.serialize()); });
    return serialized;
}

namespace {

const CompoundExpression* asCompound(const Expression& e) {
    return e.getKind() == Kind::CompoundExpression ? static_cast<const CompoundExpression*>(&e)
                                                   : nullptr;
}

// Node kinds other than calls that depend on the feature. 19 is a kind value kept free, which
// the feature-constancy test still counts as feature-dependent.
bool kindReadsFeature(Kind kind) {
    return kind == Kind::CollatorExpression || static_cast<int32_t>(kind) == 19 ||
           kind == Kind::Within || kind == Kind::Distance;
}

}  // namespace

bool isFeatureConstant(const Expression& e) {
    if (const auto* compound = asCompound(e)) {
        const std::string_view name = compound->operatorName();
        const auto count = compound->parameterCount();
        if ((name == "get"sv || name == "has"sv) && count && *count == 1)
            return false;
        if (name == "properties"sv || name == "geometry-type"sv || name == "id"sv ||
            name == "feature-state"sv)
            return false;
        if (name.starts_with("filter-"sv))
            return false;
    }
    if (kindReadsFeature(e.getKind()))
        return false;
    bool result = true;
    e.eachChild([&](const Expression& child) {
        if (result && !isFeatureConstant(child))
            result = false;
    });
    return result;
}

bool isGlobalPropertyConstant(const Expression& e, std::initializer_list<std::string_view> names) {
    if (const auto* compound = asCompound(e)) {
        const std::string_view name = compound->operatorName();
        for (const std::string_view n : names) {
            if (name == n)
                return false;
        }
    }
    bool result = true;
    e.eachChild([&](const Expression& child) {
        if (result && !isGlobalPropertyConstant(child, names))
            result = false;
    });
    return result;
}

bool isZoomConstant(const Expression& e) {
    return isGlobalPropertyConstant(e, {"zoom"sv});
}

bool isRuntimeConstant(const Expression& e) {
    if (e.getKind() == Kind::ImageExpression)
        return false;
    bool result = true;
    e.eachChild([&](const Expression& child) {
        if (result && !isRuntimeConstant(child))
            result = false;
    });
    return result;
}

namespace {

// Whether any node of the tree reads the feature or one of the evaluation properties that
// constants do not depend on: the union of what isFeatureConstant and isGlobalPropertyConstant
// with those names find, in one walk that asks each call's signature instead of its name.
bool nodeReadsInputs(const Expression& e) {
    if (const auto* compound = asCompound(e))
        return compound->readsInputs();
    return kindReadsFeature(e.getKind());
}

bool readsInputs(const Expression& e) {
    if (nodeReadsInputs(e))
        return true;
    bool result = false;
    e.eachChild([&](const Expression& child) {
        if (!result && readsInputs(child))
            result = true;
    });
    return result;
}

}  // namespace

bool isConstant(const Expression& expression) {
    const Expression* e = &expression;
    while (e->getKind() == Kind::Var)
        e = static_cast<const Var*>(e)->getBoundExpression().get();
    // A node that reads inputs itself ("zoom", "get") is not constant, whatever its children.
    if (nodeReadsInputs(*e))
        return false;
    const bool isTypeAnnotation = e->getKind() == Kind::Coercion || e->getKind() == Kind::Assertion;
    bool childrenConstant = true;
    e->eachChild([&](const Expression& child) {
        if (isTypeAnnotation) {
            if (childrenConstant)
                childrenConstant = isConstant(child);
        } else {
            childrenConstant = childrenConstant && child.getKind() == Kind::Literal;
        }
    });
    if (!childrenConstant)
        return false;
    if (const auto* compound = asCompound(*e); compound && compound->operatorName() == "error"sv)
        return false;
    // Constant for the feature, zoom, heatmap density, line progress and accumulated alike.
    return !readsInputs(*e);
}

namespace {

bool isZoomInput(const Expression& input) {
    const auto* compound = asCompound(input);
    return compound && compound->operatorName() == "zoom"sv;
}

constexpr const char* notTopLevelMessage =
    R"("zoom" expression may only be used as input to a top-level "step" or "interpolate" expression.)";
constexpr const char* twoCurvesMessage =
    R"(Only one zoom-based "step" or "interpolate" subexpression may be used in an expression.)";

// The search's result while it walks the tree: a curve, one of its two messages, or nothing;
// the messages are spelt out only at the end.
struct CurveSearch {
    // A full word, so that the result is written and read back in whole words: a byte tag
    // written alone and read back with the word around it stalls the read.
    enum Tag : uintptr_t { None, InterpolateCurve, StepCurve, NotTopLevel, TwoCurves };
    Tag tag = None;
    const void* curve = nullptr;

    bool isError() const { return tag == NotTopLevel || tag == TwoCurves; }
    bool operator==(const CurveSearch&) const = default;
};

// Every node the search passes through that is a zoom call sets usesZoom; only a search that
// has found a misplaced curve (itself on a zoom input) leaves nodes out.
CurveSearch searchZoomCurve(const Expression* e, bool& usesZoom) {
    CurveSearch result;
    if (isZoomInput(*e))
        usesZoom = true;
    switch (e->getKind()) {
        case Kind::Literal:
            return result;
        case Kind::Let:
            result = searchZoomCurve(static_cast<const Let*>(e)->getResult(), usesZoom);
            break;
        case Kind::Coalesce: {
            const auto* coalesce = static_cast<const Coalesce*>(e);
            for (std::size_t i = 0; i < coalesce->getLength(); ++i) {
                result = searchZoomCurve(coalesce->getChild(i), usesZoom);
                if (result.tag != CurveSearch::None)
                    break;
            }
            break;
        }
        case Kind::Interpolate: {
            const auto* curve = static_cast<const Interpolate*>(e);
            if (isZoomInput(curve->getInput()))
                result = {CurveSearch::InterpolateCurve, curve};
            break;
        }
        case Kind::Step: {
            const auto* curve = static_cast<const Step*>(e);
            if (isZoomInput(curve->getInput()))
                result = {CurveSearch::StepCurve, curve};
            break;
        }
        default:
            break;
    }
    if (result.isError())
        return result;

    e->eachChild([&](const Expression& child) {
        const CurveSearch childResult = searchZoomCurve(&child, usesZoom);
        if (childResult.tag == CurveSearch::None)
            return;
        if (childResult.isError()) {
            result = childResult;
        } else if (result.tag == CurveSearch::None) {
            result = {CurveSearch::NotTopLevel, nullptr};
        } else if (!(result == childResult)) {
            result = {CurveSearch::TwoCurves, nullptr};
        }
    });
    return result;
}

}  // namespace

std::optional<ZoomCurveOrError> findZoomCurve(const Expression* e) {
    bool usesZoom = false;
    return findZoomCurve(e, usesZoom);
}

std::optional<ZoomCurveOrError> findZoomCurve(const Expression* e, bool& usesZoom) {
    usesZoom = false;
    const CurveSearch found = searchZoomCurve(e, usesZoom);
    // A curve found is on a zoom input, even where the search stopped early.
    if (found.tag != CurveSearch::None)
        usesZoom = true;
    switch (found.tag) {
        case CurveSearch::None:
            return std::nullopt;
        case CurveSearch::InterpolateCurve:
            return ZoomCurveOrError(static_cast<const Interpolate*>(found.curve));
        case CurveSearch::StepCurve:
            return ZoomCurveOrError(static_cast<const Step*>(found.curve));
        case CurveSearch::NotTopLevel:
            return ZoomCurveOrError(ParsingError{notTopLevelMessage, ""});
        case CurveSearch::TwoCurves:
            break;
    }
    return ZoomCurveOrError(ParsingError{twoCurvesMessage, ""});
}

ZoomCurvePtr findZoomCurveChecked(const Expression& e) {
    if (isZoomConstant(e))
        return nullptr;
    const auto curve = findZoomCurve(&e);
    if (!curve)
        return nullptr;
    if (const auto* i = std::get_if<const Interpolate*>(&*curve))
        return *i;
    if (const auto* s = std::get_if<const Step*>(&*curve))
        return *s;
    return nullptr;
}

}  // namespace map::style::expression
