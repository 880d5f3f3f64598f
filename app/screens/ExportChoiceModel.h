#pragma once

#include <array>
#include <functional>
#include <string>

/// The small choice of an export's file format. It writes nothing: it tells
/// the list that opened it, which writes, closes it and offers the file.
class ExportChoiceModel {
public:
    struct Format {
        const char* titleKey;
        const char* fallback;
        int number;  ///< the engine's geometry writer: 1 GPX, 2 KML, 3 GeoJSON
        const char* extension;
    };
    /// In the order of the buttons.
    static const std::array<Format, 3>& formats();

    using Delegate = std::function<void(int number, const std::string& extension)>;
    explicit ExportChoiceModel(Delegate delegate = {}) : delegate_(std::move(delegate)) {}
    /// A button pressed; nothing without a delegate.
    void requestExport(std::size_t button);

private:
    Delegate delegate_;
};
