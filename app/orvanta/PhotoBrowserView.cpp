/*
 * Draws a grid of photo thumbnails and a small path-entry form as ImGui screens. On each frame the
 * browser first compares the model's generation with the one it last drew and drops its textures
 * when they differ, then draws the toolbar and the grid, loading a few missing thumbnails on the
 * way. Presses are not applied while drawing: they go through `post_` with a shared pointer to the
 * model. The textures are OpenGL objects, so drawing and destroying the browser both need the GL
 * context current. The path form hands its text straight to a callback.
 */
#include <GLES3/gl3.h>
#include <imgui.h>

#include <algorithm>
#include <map>

#include "DesktopPhotos.h"
#include "ScreenControls.h"
#include "UiProbe.h"
#include "base/ImageDecoding.h"
#include "devices/PhotoDecoding.h"

namespace photoviews {
namespace {

/// Thumbnails decoded at most this many per frame, so the grid stays responsive.
constexpr int kThumbnailsPerFrame = 6;

class BrowserScreen final : public Screen {
public:
    BrowserScreen(std::shared_ptr<PhotoBrowserModel> model,
                  std::function<void(std::function<void()>)> post)
        : model_(std::move(model)), post_(std::move(post)) {}

    // The posted action runs after this object is gone, so it captures the model and the last
    // scroll position by value and never `this`.
    ~BrowserScreen() override {
        dropTextures();
        // The engine shows its viewpoint again unless a photo was opened;
        // that is an engine call, so it waits for the next frame.
        if (post_)
            post_([model = model_, scroll = scroll_] { model->leaving(scroll); });
    }

    std::string title() const override { return model_->title(); }
    // Thumbnails left over from the last drawn frame count as busy too, so the screen is not idle
    // until each one has been tried.
    bool busy() const override { return model_->loading() || thumbnailsWaiting_; }

    void draw() override {
        // `generation_` starts at -1, so a first generation of 0 already counts as a change. The
        // drop has to come before the grid is drawn: ImGui renders its draw list later, and a
        // texture deleted after being added to it would be gone by then.
        if (generation_ != model_->generation()) {
            generation_ = model_->generation();
            dropTextures();
            restoreScroll_ = true;
        }
        toolbar();
        ImGui::Separator();
        ImGui::BeginChild("##grid");
        // At generation 0 the request stays pending, and a later generation carries it out. It
        // stands inside the child because SetScrollY acts on the current window.
        if (restoreScroll_ && generation_ > 0) {
            restoreScroll_ = false;
            if (const auto stored = model_->storedScroll())
                ImGui::SetScrollY(*stored);
        }
        grid();
        // Read every frame while the child is current, since the destructor runs outside it and
        // can only pass on a remembered value.
        scroll_ = ImGui::GetScrollY();
        ImGui::EndChild();
    }

private:
    // Queues a change to the model instead of making it in the middle of a frame, where it could
    // alter the sections that grid() is looping over. The lambda shares ownership of the model, so
    // it stays valid if the screen closes first. `post_` must hold a function here.
    void act(std::function<void(PhotoBrowserModel&)> action) {
        post_([model = model_, action = std::move(action)] { action(*model); });
    }

    void toolbar() {
        if (ImGui::Button((model_->importCancelTitle() + "##importcancel").c_str()))
            act([](PhotoBrowserModel& m) { m.importOrCancel(); });
        UiProbe::item("photos:import");
        ImGui::SameLine();
        // Outside select mode the button is enabled, to enter the mode; within it, it needs at
        // least one selected photo.
        ImGui::BeginDisabled(model_->selectMode() && model_->selectedCount() == 0);
        if (ImGui::Button((model_->selectDeleteTitle() + "##selectdelete").c_str()))
            act([](PhotoBrowserModel& m) { m.selectOrDelete(); });
        ImGui::EndDisabled();
        UiProbe::item("photos:select");
        if (model_->loading()) {
            ImGui::SameLine();
            ImGui::TextDisabled("...");
        }
        // The rest of the row stands for the title bar: a right-click, or a
        // press held for 3 s, fetches the demo photos (once per browser).
        ImGui::SameLine();
        // InvisibleButton does not accept a zero width, so at least one pixel is kept when the row
        // is full.
        const float rest = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        const bool rightClicked = ImGui::InvisibleButton("##demophotos", ImVec2(rest, ImGui::GetFrameHeight()),
                                                         ImGuiButtonFlags_MouseButtonRight);
        const bool heldLong = ImGui::IsItemActive() && ImGui::GetIO().MouseDownDuration[0] >= 3.0f;
        UiProbe::item("photos:titlebar");
        if ((rightClicked || heldLong) && !model_->demoPhotosRequested())
            act([](PhotoBrowserModel& m) { m.downloadDemoPhotos(); });
    }

    void grid() {
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        // The orientation comes from the whole display, not from the grid's region; a square
        // display counts as landscape.
        const bool portrait = display.y > display.x;
        const int columns = PhotoBrowserModel::columns(portrait);
        const float side = PhotoBrowserModel::itemSide(width, portrait);
        // One counter serves all sections, so the decoding limit holds for the frame and not for
        // each section.
        int loads = 0;
        thumbnailsWaiting_ = false;
        const auto& sections = model_->sections();
        if (sections.empty() && !model_->loading())
            ImGui::TextDisabled("%s", model_->noPhotosText().c_str());
        for (int s = 0; s < static_cast<int>(sections.size()); ++s) {
            ImGui::Dummy(ImVec2(0, 8));
            ImGui::SetWindowFontScale(1.1f);
            ImGui::TextUnformatted(sections[s].title.c_str());
            ImGui::SetWindowFontScale(1.0f);
            UiProbe::item("photos:section:" + sections[s].title);
            // One-pixel gaps and no padding apply to the squares only: pushed after the heading
            // and popped after the section, so headings keep the normal spacing.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, 1));
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
            for (int i = 0; i < static_cast<int>(sections[s].items.size()); ++i) {
                const auto& item = sections[s].items[i];
                // Each item except the first of a row continues the line; with 4 columns, items 0,
                // 4 and 8 start new rows.
                if (i % columns != 0)
                    ImGui::SameLine();
                // Asked for every item, also those scrolled out of sight, so the whole grid fills
                // over several frames: 20 new thumbnails load as 6, 6, 6 and 2.
                const GLuint texture = textureOf(item.thumbnailPath, loads);
                const bool selected = model_->isSelected({s, i});
                // Blank squares share one label and need an id of their own. Section 2, item 5
                // gets 200005; ids stay distinct while a section has fewer than 100000 items.
                ImGui::PushID(s * 100000 + i);
                ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.2f, 0.2f, 0.22f, 1));
                bool pressed;
                if (texture) {
                    // A non-zero texture has its size stored by textureOf(), so this lookup finds
                    // a real entry and the division below has a height.
                    const auto& size = sizes_[item.thumbnailPath];
                    // Aspect fill: the square shows the middle of the thumbnail.
                    const float aspect = size.first / static_cast<float>(size.second);
                    ImVec2 uv0(0, 0), uv1(1, 1);
                    // A thumbnail of 200 by 100 has aspect 2, so x runs from 0.25 to 0.75: the
                    // middle half of the width at full height.
                    if (aspect > 1) {
                        uv0.x = (1 - 1 / aspect) / 2;
                        uv1.x = 1 - uv0.x;
                    } else {
                        // A thumbnail of 100 by 200 has aspect 0.5, so y runs from 0.25 to 0.75.
                        uv0.y = (1 - aspect) / 2;
                        uv1.y = 1 - uv0.y;
                    }
                    pressed = ImGui::ImageButton(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)),
                                                 ImVec2(side, side), uv0, uv1, 0);
                } else {
                    // A thumbnail that is waiting or failed keeps its full square, so the layout
                    // does not shift when it arrives and the photo can be tapped already.
                    pressed = ImGui::Button("##photo", ImVec2(side, side));
                }
                ImGui::PopStyleColor();
                UiProbe::item("photo:" + item.fileName);
                if (selected) {
                    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                    ImGui::GetWindowDrawList()->AddRect(min, max, IM_COL32(0, 193, 246, 255), 0, 0, 3.0f);
                }
                ImGui::PopID();
                // The index is captured by value because the loop variables are gone when the
                // action runs.
                if (pressed)
                    act([index = PhotoBrowserModel::Index{s, i}](PhotoBrowserModel& m) { m.tap(index); });
            }
            ImGui::PopStyleVar(2);
        }
    }

    // Gives the cached texture, or decodes and uploads one while the frame's budget lasts. A 0 has
    // two meanings: over budget, nothing is stored and the next frame asks again; after a failed
    // decode the 0 is cached, so the file is not read again each frame.
    GLuint textureOf(const std::string& path, int& loads) {
        if (const auto found = textures_.find(path); found != textures_.end())
            return found->second;
        if (loads >= kThumbnailsPerFrame) {
            thumbnailsWaiting_ = true;  // the next frame loads more
            return 0;
        }
        // Counted before decoding, so failed attempts use up the budget too.
        ++loads;
        const RgbaImage image = photos::decodeJpeg(readImageFile(path), 0, 0);
        GLuint texture = 0;
        if (!image.empty()) {
            // The binding is restored after the upload, so other GL code finds the texture it had
            // bound.
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, image.pixels.data());
            // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and without
            // this line the texture would be incomplete and not show its image.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
            sizes_[path] = {image.width, image.height};
        }
        // A missing thumbnail stays blank until the next scan makes it.
        textures_[path] = texture;
        return texture;
    }

    // Both maps are emptied together, which keeps sizes and textures in step. Cached failures go
    // as well, so those thumbnails are tried again.
    void dropTextures() {
        for (auto& [path, texture] : textures_)
            if (texture)
                glDeleteTextures(1, &texture);
        textures_.clear();
        sizes_.clear();
    }

    std::shared_ptr<PhotoBrowserModel> model_;
    std::function<void(std::function<void()>)> post_;
    // GL handles by thumbnail path; 0 marks one that could not be decoded.
    std::map<std::string, GLuint> textures_;
    std::map<std::string, std::pair<int, int>> sizes_;
    bool thumbnailsWaiting_ = false;
    int generation_ = -1;
    bool restoreScroll_ = false;
    float scroll_ = 0;
};

// Asks for a file path and passes it on, by Enter or by the button. The texts are copied at
// construction, so the string table is not needed afterwards.
class PathFieldScreen final : public Screen {
public:
    PathFieldScreen(const LocalizedStrings& strings, std::function<void(const std::string&)> chosen)
        : title_(strings.text("photo_import", "Import Photo")),
          label_(strings.text("photo_import_path", "Path of a JPEG or PNG photo:")),
          chosen_(std::move(chosen)) {}

    std::string title() const override { return title_; }

    void draw() override {
        ImGui::TextUnformatted(label_.c_str());
        // Focus is requested once, right before the field it applies to; asking every frame would
        // pull it back from the button.
        if (focus_) {
            ImGui::SetKeyboardFocusHere();
            focus_ = false;
        }
        // With this flag the result is true on Enter and not on each edit, while `path_` still
        // follows the typing, so the button sees the current text.
        const bool entered = controls::textField("##path", "", path_, ImGuiInputTextFlags_EnterReturnsTrue);
        UiProbe::item("import:path");
        const bool open = ImGui::Button((title_ + "##open").c_str());
        UiProbe::item("import:open");
        // An empty path does nothing and leaves the form as it is.
        if ((entered || open) && !path_.empty() && chosen_)
            chosen_(path_);
    }

private:
    std::string title_;
    std::string label_;
    std::function<void(const std::string&)> chosen_;
    std::string path_;
    bool focus_ = true;
};

}  // namespace

std::shared_ptr<Screen> browser(std::shared_ptr<PhotoBrowserModel> model,
                                std::function<void(std::function<void()>)> post) {
    return std::make_shared<BrowserScreen>(std::move(model), std::move(post));
}

std::shared_ptr<Screen> pathField(const LocalizedStrings& strings,
                                  std::function<void(const std::string&)> chosen) {
    return std::make_shared<PathFieldScreen>(strings, std::move(chosen));
}

}  // namespace photoviews
