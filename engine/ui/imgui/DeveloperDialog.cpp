/*
 * Runs a developer window on ImGui: touches are stored, update() tells whether a frame is needed,
 * and draw() feeds the stored pointer to ImGui and rebuilds the whole window. The first update()
 * creates the back end, and draw() does nothing before that. Widgets act during draw(), by
 * changing DebugSettings, calling the host or pushing text commands to the queue. The centres of
 * buttons and tabs are recorded on the way, so that itemCentre() can find them by name.
 */
#include "ui/imgui/DeveloperDialog.h"

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <stdexcept>

#include "core/CommandQueue.h"
#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "ui/imgui/ImGuiBackend.h"
#include "ui/texture/BgfxUtils.h"

namespace {

constexpr gfx::ViewId kView = 255;
// A touch makes the next five calls of update() ask for a frame, because ImGui handles input over
// successive frames: a press and its release have to be seen in different ones.
constexpr int kRedrawFrames = 5;

/// Dialogs using the one ImGui back end (each screen may hold one): the
/// last to go destroys it, so no dialog is left drawing without it.
int backendUsers = 0;

// Turns a position in the enum's table into its value; positions and underlying values need not be
// equal. A position outside the table throws, so a bad index does not become an enum value.
template <typename E>
E fromIndex(int index, const char* name) {
    if (index < 0 || static_cast<std::size_t>(index) >= E::_size())
        throw std::runtime_error(std::string(name) + "::_from_index: invalid argument");
    return E::_from_integral_unchecked(E::_table().valueAt(static_cast<std::size_t>(index)));
}

/// A combo over a reflective enum's names; true when the choice changed.
template <typename E>
bool enumCombo(const char* label, int& index, const char* name) {
    bool changed = false;
    // The current name is looked up before any range check, so the caller must pass a valid
    // position.
    if (ImGui::BeginCombo(label, E::_to_string(E::_table().valueAt(static_cast<std::size_t>(index))))) {
        for (std::size_t i = 0; i < E::_size(); ++i) {
            const bool selected = static_cast<int>(i) == index;
            if (ImGui::Selectable(E::_to_string(E::_table().valueAt(i)), selected)) {
                index = static_cast<int>(i);
                // A tap on the entry already selected counts as well; the callers then just store
                // the same value again.
                changed = true;
                fromIndex<E>(index, name);
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

constexpr std::array<float, 12> kNominal = {2.0f, 1.0f, 0.6f, 0.0f, 8.0f, 0.3f,
                                            0.0f, 0.0f, 0.05f, 0.05f, 0.0f, 0.0f};
// Slider limits by parameter index, in step with kNominal and the labels: parameter 3 runs from 0
// to 0.3. postprocTab() indexes this table without a check, so each parameter of the host needs an
// entry.
constexpr std::array<std::pair<float, float>, 12> kRanges = {
    {{0, 4}, {0.5f, 4}, {0, 1}, {0, 0.3f}, {0, 10}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 2},
     {0, 10000}, {0, 200}}};

}  // namespace

DeveloperDialog::DeveloperDialog(DeveloperDialogHost& host, CommandQueue& commands,
                                 Options options, ImGuiBackend::Fonts fonts)
    : host_(host), commands_(commands), options_(options), fonts_(std::move(fonts)) {}

DeveloperDialog::~DeveloperDialog() {
    // Only a dialog that has counted itself in update() may count itself out. One destroyed before
    // its first update() leaves the back end to the others.
    if (backendCreated_ && --backendUsers == 0)
        ImGuiBackend::destroy();
}

void DeveloperDialog::touched(PointF point, bool pressed) {
    pointer_ = point;
    pressed_ = pressed;
    redrawCountdown_ = kRedrawFrames;
}

void DeveloperDialog::touchDown(PointF point) {
    touched(point, true);
}

// A moving touch is still held down, so ImGui sees a drag.
void DeveloperDialog::touchMove(PointF point) {
    touched(point, true);
}

void DeveloperDialog::touchUp(PointF point) {
    touched(point, false);
}

bool DeveloperDialog::update() {
    // The first call does the set-up and asks for a frame at once, without using up the countdown.
    if (!backendCreated_) {
        ++backendUsers;
        ImGuiBackend::create(18.0f * options_.density, fonts_);
        ImGui::StyleColorsLight();
        ImGui::GetStyle().ScrollbarSize = 38.0f;
        ImGui::GetStyle().Alpha = 0.95f;
        // Read once for this dialog, so the format texts keep describing the mode found here even
        // if the checkbox in mainTab() changes it later.
        const bool arrays = DebugSettings::useTextureArray.get();
        formats_ = BgfxUtils::formatsDescription(arrays);
        demFormat_ = BgfxUtils::demFormatName(arrays);
        backendCreated_ = true;
        return true;
    }
    if (redrawCountdown_ > 0) {
        --redrawCountdown_;
        return true;
    }
    return false;
}

// Knows only what the latest drawn frame recorded. With equal names the first one wins, and an
// unknown name gives a default point.
PointF DeveloperDialog::itemCentre(const std::string& name) const {
    for (const auto& [item, centre] : itemCentres_)
        if (item == name)
            return centre;
    return {};
}

// ImGui reports the rectangle of the item submitted last, so this must directly follow the widget.
// The point is stored vertical first: corners x 10, y 20 and x 30, y 60 give (40, 20).
void DeveloperDialog::rememberItem(const std::string& name) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    itemCentres_.emplace_back(name, PointF((min.y + max.y) / 2, (min.x + max.x) / 2));
}

bool DeveloperDialog::button(const char* label) {
    const bool pressed = ImGui::Button(label);
    rememberItem(label);
    return pressed;
}

void DeveloperDialog::draw(int displayWidth, int displayHeight) {
    // All reasons to skip are tested before beginFrame(), since every begun frame has to reach
    // endFrame().
    if (!DebugSettings::debugMode.get() || !backendCreated_ || !ImGuiBackend::isCreated())
        return;
    // The pointer holds its vertical coordinate in first, so second is passed as x.
    ImGuiBackend::beginFrame(static_cast<int>(pointer_.second), static_cast<int>(pointer_.first),
                             pressed_ ? 1 : 0, 0, static_cast<std::uint16_t>(displayWidth),
                             static_cast<std::uint16_t>(displayHeight), -1, kView);
    const float padding = options_.buttonPadding, scale = options_.layoutScale;
    // Landscape leaves one more layoutScale free on the left: with a padding of 10 and a scale of
    // 50, x is 90 in portrait and 140 otherwise.
    const float x = displayHeight > displayWidth ? 4 * padding + scale : 2 * scale + 4 * padding;
    // Position, size and collapsed state are applied only once, so later frames keep what the user
    // has changed.
    ImGui::SetNextWindowPos(ImVec2(x, padding + scale / 2), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(270 * options_.density, 360 * options_.density), ImGuiCond_Once);
    ImGui::SetNextWindowCollapsed(true, ImGuiCond_Once);
    // ImGui takes the window's identity from the part after ###. The status text in front can thus
    // change from frame to frame without making a new window.
    const std::string title = host_.statusText() + " " + demFormat_ + "###Debug";
    // Cleared before each pass so that no centre outlives its widget. While the window is
    // collapsed, Begin() returns false and the list stays empty.
    itemCentres_.clear();
    if (ImGui::Begin(title.c_str())) {
        if (ImGui::BeginTabBar("TabBar")) {
            auto tab = [&](const char* name, void (DeveloperDialog::*body)()) {
                const bool open = ImGui::BeginTabItem(name);
                // Has to come before the tab's body, whose widgets would otherwise be the last
                // item. Closed tabs are recorded too, though their bodies do not run.
                rememberItem(name);
                if (open) {
                    selectedTab_ = name;
                    (this->*body)();
                    ImGui::EndTabItem();
                }
            };
            tab("Main", &DeveloperDialog::mainTab);
            tab("Settings", &DeveloperDialog::settingsTab);
            tab("Postproc", &DeveloperDialog::postprocTab);
            tab("Data", &DeveloperDialog::dataTab);
            tab("Fav", &DeveloperDialog::favTab);
            ImGui::EndTabBar();
        }
    }
    // Both calls refer to the current window and so must stand before End(). End() itself is due
    // even when Begin() returned false.
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    windowRect_ = {pos.x, pos.y, size.x, size.y};
    ImGui::End();
    ImGuiBackend::endFrame();
}

void DeveloperDialog::mainTab() {
    bool changed = false;
    if (BgfxUtils::texture2DArraySupported()) {
        bool arrays = DebugSettings::useTextureArray.get();
        if (ImGui::Checkbox("Texture Array", &arrays)) {
            DebugSettings::useTextureArray.set(arrays);
            changed = true;
        }
    }
    ImGui::NewLine();
    // The combo works on table positions, so the stored value is turned into one here and back by
    // fromIndex() after a choice.
    int post = static_cast<int>(PostProcessing::_index_of(DebugSettings::postProcessing.get()).index);
    if (enumCombo<PostProcessing>("Postproc", post, "PostProcessing")) {
        DebugSettings::postProcessing.set(fromIndex<PostProcessing>(post, "PostProcessing"));
        changed = true;
    }
    int map = static_cast<int>(MapTileSource::_index_of(DebugSettings::mapTileSource.get()).index);
    if (enumCombo<MapTileSource>("Map", map, "MapTileSource")) {
        DebugSettings::mapTileSource.set(fromIndex<MapTileSource>(map, "MapTileSource"));
        changed = true;
    }
    // Several changes in one frame lead to a single save and redraw request.
    if (changed) {
        DebugSettings::save();
        host_.requestRedraw();
    }
    ImGui::Dummy(ImVec2(0, 16));
    if (button("Demo mode")) {
        // Folds the current window away so that it does not cover what the command shows.
        ImGui::SetWindowCollapsed(true);
        commands_.push("demo showoverview");
    }
    ImGui::SameLine();
    if (button("History")) {
        ImGui::SetWindowCollapsed(true);
        commands_.push("viewpoint showhistory");
    }
    ImGui::Dummy(ImVec2(0, 16));
    ImGui::TextUnformatted(host_.displaySummary().c_str());
    ImGui::TextUnformatted(host_.secondStatusText().c_str());
    if (DebugSettings::showCpuLoad)
        ImGui::TextUnformatted(host_.cpuText().c_str());
    ImGui::TextUnformatted(formats_.c_str());
    const auto sun = host_.sunDirection();
    ImGui::Text("sun: %.2f, %.2f, %.2f", sun[0], sun[1], sun[2]);
    // The button is submitted only if the option is set; otherwise the condition stops before it.
    if (options_.crashControl && button("Provoke crash"))
        std::abort();
}

void DeveloperDialog::settingsTab() {
    bool changed = false;
    auto check = [&](const char* label, Setting<bool>& setting) {
        bool value = setting.get();
        if (ImGui::Checkbox(label, &value)) {
            setting.set(value);
            changed = true;
        }
    };
    check("Camera view", DebugSettings::showCameraView);
    // The widget call stands left of the || on purpose: the other way round, an earlier change
    // would skip the call and the widget would be missing for that frame.
    changed = ImGui::Checkbox("Cpu Load", &DebugSettings::showCpuLoad) || changed;
    check("Joystick", DebugSettings::showJoystick);
    check("Map Tileinfo", DebugSettings::showMapTileInfo);
    changed = ImGui::SliderFloat("Travel speed", &DebugSettings::travelSpeed, 1, 15, "%.3f") || changed;
    if (changed) {
        DebugSettings::save();
        host_.requestRedraw();
    }
    if (button("Write Center Geojson Tiles"))
        writeCenterGeoJson(8);
    if (button("Log Tiles"))
        host_.logTiles();
}

void DeveloperDialog::postprocTab() {
    // A reference, so the sliders write straight into the host's parameters; nothing here saves
    // them.
    auto& params = host_.postProcessingParameters();
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i == 10)
            ImGui::TextUnformatted("debug");
        // The labels show the nominal values, whatever the current ones.
        const std::string label = i < 10 ? fmt::format(fmt::runtime(kPostprocLabels[i]), kNominal[i])
                                         : std::string(kPostprocLabels[i]);
        // The label is also the slider's ImGui identity. Since it is built from the constant
        // nominal value, it stays the same during a drag; with the current value in it, the drag
        // would be lost at the first change.
        if (ImGui::SliderFloat(label.c_str(), &params[i], kRanges[i].first, kRanges[i].second, "%.3f"))
            host_.requestRedraw();
    }
}

void DeveloperDialog::dataTab() {
    ImGui::TextUnformatted(EngineSettings::dataFormat.get()._to_string());
    // legacyPreset_ is a table position, not an enum value, and downloadLegacyData() receives it
    // in that form.
    if (enumCombo<DemoLocation>("Map", legacyPreset_, "V10DataMigrationPreset"))
        host_.requestRedraw();
    ImGui::Dummy(ImVec2(0, 16));
    if (button("Refresh"))
        dataInfo_.clear();
    // The host is asked only while the stored text is empty. Refresh empties it just above, so the
    // new text appears in the same frame.
    if (dataInfo_.empty())
        dataInfo_ = host_.dataInfoText();
    ImGui::TextUnformatted(dataInfo_.c_str());
    ImGui::Dummy(ImVec2(0, 16));
    if (button("Download V10 Data"))
        host_.downloadLegacyData(legacyPreset_);
    ImGui::Dummy(ImVec2(0, 16));
    if (button("Delete V10 Data")) {
        host_.deleteLegacyData();
        host_.showMessage("V10 files deleted", 2.5f);
    }
    ImGui::Dummy(ImVec2(0, 16));
    if (button("Delete V11 Data")) {
        host_.deleteTileData();
        host_.showMessage("V11 files deleted. Restart required!", 2.5f);
    }
    ImGui::Dummy(ImVec2(0, 16));
    if (button("Offline Areas geojson"))
        writeTilesGeoJson("offline");
    if (button("Dem Tiles geojson"))
        writeTilesGeoJson("dem");
    if (button("Met Tiles geojson"))
        writeTilesGeoJson("met");
    // Offered only while this map source is selected, which happens in the Main tab.
    if (DebugSettings::mapTileSource.get() == MapTileSource::OrvantaOvt &&
        button("Ovt Tiles geojson"))
        writeTilesGeoJson("ovt");
}

void DeveloperDialog::favTab() {
    for (const auto& entry : host_.testViewPoints()) {
        // The entry's name serves both as the button's ImGui identity and as its key for
        // itemCentre(), so the names need to differ.
        if (button(entry.name.c_str()))
            host_.loadViewPoint(entry);
        ImGui::Dummy(ImVec2(0, 16));
    }
}

void DeveloperDialog::copyGeoJson(const std::string& text) {
    host_.showMessage(host_.localized("copied_clipboard"), 2.0f);
    commands_.pushText("share copy", text);
}

void DeveloperDialog::writeCenterGeoJson(int minZoom) {
    debuggeojson::Document doc;
    auto ring = host_.viewFootprint();
    // GeoJSON rings end on their first point, so an open footprint of four corners becomes five
    // points. The test for empty comes first because front() needs an element.
    if (!ring.empty() && ring.front() != ring.back())
        ring.push_back(ring.front());
    doc.addPolygon(ring, "", debuggeojson::pink(), 2, nullptr, 0);
    for (const auto& tile : host_.currentTiles()) {
        if (tile.z < minZoom)
            continue;
        const Color colour = debuggeojson::tileDebugColor(tile.z, tile.x, tile.y);
        doc.addPolygon(debuggeojson::boundsToPolygon(tile.west, tile.south, tile.east, tile.north),
                       tile.name, colour, 2, &colour, 0.15);
    }
    const auto [lng, lat] = host_.viewPointLngLat();
    // The label reads latitude first, while the coordinates go longitude first: longitude 11.5 and
    // latitude 47.25 are labelled "47.250000, 11.500000".
    doc.addPoint(lng, lat, fmt::format("{:.6f}, {:.6f}", lat, lng), "circle", debuggeojson::pink());
    copyGeoJson(doc.text());
}

void DeveloperDialog::writeTilesGeoJson(const std::string& kind) {
    debuggeojson::Document doc;
    std::vector<debuggeojson::Tile> tiles;
    // If the host returns false, the loop is skipped and an empty collection is still copied.
    if (host_.storedTiles(kind, tiles)) {
        // Orders by zoom, then x, then y, so the text does not depend on the order in which the
        // host lists the tiles.
        std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
            return std::tie(a.z, a.x, a.y) < std::tie(b.z, b.x, b.y);
        });
        for (const auto& tile : tiles) {
            // Offline tiles share one fill and stroke; the other kinds are coloured by zoom.
            if (kind == "offline") {
                const Color fill = debuggeojson::accent();
                doc.addPolygon(debuggeojson::boundsToPolygon(tile.west, tile.south, tile.east, tile.north),
                               tile.name, debuggeojson::pink(), 2, &fill, 0.15);
            } else {
                doc.addTileByZoom(tile);
            }
        }
    }
    copyGeoJson(doc.text());
}
