#pragma once

#include <array>
#include <memory>

#include "ui/imgui/DeveloperDialog.h"
#include "ui/widgets/UiView.h"

/// "ImGui": the developer dialog as a widget of a screen's tree. The widget
/// always covers the ImGui window, so the tree routes the touches inside it
/// here; it hands them to the dialog, keeps the tree drawing while ImGui
/// animates and draws the ImGui frame in its sprite pass. While debug mode
/// is off it stays in the tree but draws nothing and takes no touch.
class UiDeveloperDialog : public UiView {
public:
    /// `size`: the first window size (270 × 360 points).
    UiDeveloperDialog(DeveloperDialogHost& host, CommandQueue& commands, PointF position,
                      Anchor anchor, SizeF size, DeveloperDialog::Options options);

    bool hitTest(PointF point) const override;
    void onTouchDown(PointF point) override;
    void onTouchMove(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    void onHover(PointF point) override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    DeveloperDialog& dialog() noexcept { return dialog_; }

    /// The font files the dialog uses; the platform layer sets them once
    /// (without them ImGui draws with its built-in font).
    static void setFonts(ImGuiBackend::Fonts fonts);
    static const ImGuiBackend::Fonts& fonts();

private:
    /// Follows the ImGui window: its size, and its place measured from the
    /// top-right corner of the display.
    void coverWindow(int displayWidth);

    DeveloperDialog dialog_;
    std::array<float, 4> coveredRect_{0, 0, 0, 0};
};
