#pragma once

/// The two layout values the shell reports once at start: a layout scale and
/// the button padding, both in pixels (`BaseView::setLayoutValues`). The
/// views and the widgets read this one record. UI thread only.
struct LayoutMetrics {
    float layoutScale = 80.0f;
    float buttonPadding = 20.0f;
};

LayoutMetrics& layoutMetrics();
