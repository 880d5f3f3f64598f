#pragma once

#include <memory>
#include <vector>

#include "ui/widgets/UiView.h"
#include "ui/widgets/ViewListSnapshot.h"

/// A view holding child views and passing most operations on to them
/// (dialogs, sheets, sliders, pickers and many overlays are groups). It has no
/// layout policy: children are anchored against the screen like top-level
/// views, and subclasses that place them relative to themselves move them in
/// their own `layout`. A touch goes to the first child, in adding order, that
/// accepts it; that child keeps the rest of the touch.
class UiViewGroup : public UiView {
public:
    UiViewGroup(PointF position, Anchor anchor, SizeF size, std::string name);
    ~UiViewGroup() override;

    void setState(State state) override;
    bool isVisible() const override;
    void setZIndex(float z) override;
    void setViewIds(std::uint16_t foreground, std::uint16_t background) override;
    void invalidateGlyphs() override;
    void fadeTo(bool force, float alpha, float seconds) override;
    bool isDirty() const override;
    bool isChanging() const override;
    void clearDirty() override;
    void layout() override;
    bool touchDown(PointF point) override;
    bool touchMove(PointF point) override;
    bool touchUp(PointF point) override;
    bool touchLeave(PointF point) override;
    bool hover(PointF point) override;
    bool queryFlag() const override;
    bool hitTest(PointF point) const override;
    std::shared_ptr<UiView> findChild(const std::string& name) const override;
    void update(double seconds) override;
    void reset() override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawHintSprites(Texture2dHintsRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;
    void drawLines(LineRenderer& renderer, void* pass) override;
    /// Does nothing: no widget draws points, and groups do not pass it on.
    void drawPoints(PointRenderer& renderer, void* pass) override;
    void drawImages(ImageRenderer& renderer, void* pass) override;
    void drawPrimitives(PrimitiveRenderer& renderer, void* pass) override;

    /// Appends a child (subclasses and screens may also append to `children`).
    void addChild(std::shared_ptr<UiView> child) { children.push_back(std::move(child)); }

    /// The child that took the last touch-down; kept until the next one.
    std::shared_ptr<UiView> capturedChild;
    std::vector<std::shared_ptr<UiView>> children;

protected:
    /// Runs `call` on a copy of the child list, so that a callback may add or
    /// remove children (or drop this group's last owner elsewhere) safely.
    template <typename F>
    void forEachChild(F&& call) const {
        const ViewListSnapshot snapshot(children);
        for (const auto& child : snapshot)
            call(*child);
    }
    template <typename F>
    void forEachVisibleChild(F&& call) const {
        const ViewListSnapshot snapshot(children);
        for (const auto& child : snapshot)
            if (child->isVisible())
                call(*child);
    }
};
