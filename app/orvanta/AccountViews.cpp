/*
 * Draws the account screens and the feedback screen with ImGui. The functions at the end wrap a
 * model, a draft or a callback in a view class and hand it out as a Screen, so callers do not see
 * the classes. A draw call builds the whole screen for one frame: it opens the column, shows the
 * model's present state, passes presses and edits on at once and closes the column. The views
 * share their models and the draft with the caller, so a change made elsewhere shows in the next
 * frame. The helpers button and field also report what they draw to UiProbe under names starting
 * with "account:".
 */
#include "AccountViews.h"

#include <imgui.h>

#include <algorithm>

#include "ScreenControls.h"
#include "UiProbe.h"
#include "cloud/CloudText.h"

namespace accountviews {
namespace {

// Also the wrapping width of texts and the width of buttons, so the parts of a screen line up.
constexpr float kColumnWidth = 440.0f;

/// The screens' content stands in a centred column.
void beginColumn() {
    const float available = ImGui::GetContentRegionAvail().x;
    // With 800 pixels available the indent is (800 - 440) / 2 = 180; a window narrower than the
    // column would give a negative value and gets 0.
    const float indent = std::max(0.0f, (available - kColumnWidth) / 2.0f);
    ImGui::Dummy(ImVec2(0, 12));
    // ImGui takes an indent of 0 as its default spacing, so the call has to be left out when there
    // is nothing to indent.
    if (indent > 0)
        ImGui::Indent(indent);
    ImGui::PushItemWidth(kColumnWidth);
}

// Has to follow each beginColumn within the same frame, since the item width pushed there stays on
// ImGui's stack until it is popped.
void endColumn() {
    ImGui::PopItemWidth();
    const float available = ImGui::GetWindowContentRegionMax().x;
    const float indent = std::max(0.0f, (available - kColumnWidth) / 2.0f);
    if (indent > 0)
        ImGui::Unindent(indent);
}

void wrapped(const std::string& text) {
    // The wrap position counts from the window's left edge, not from the cursor, so the cursor's
    // place is added to the width.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kColumnWidth);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

void heading(const std::string& text) {
    // The scale belongs to the window and is not kept on a stack. It has to be set back by hand,
    // or everything drawn afterwards would stay large.
    ImGui::SetWindowFontScale(1.3f);
    wrapped(text);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::Spacing();
}

/// A full-width button in one of the shared looks; a loading button shows
/// the turning indicator in place of its title and stays usable.
enum class Look { Primary, Text, Dark, Light, Destructive };
// The id serves the widget and the probe alike: "login" is reported as "account:login", or as
// "account:login:off" while the button is disabled.
bool button(const std::string& title, const char* id, Look look, bool enabled = true, bool loading = false) {
    using controls::ButtonStyle;
    // The switch covers each Look. A look added without its own case would be drawn as Primary.
    ButtonStyle style = ButtonStyle::Primary;
    switch (look) {
    case Look::Primary: style = ButtonStyle::Primary; break;
    case Look::Text: style = ButtonStyle::Text; break;
    case Look::Dark: style = ButtonStyle::Dark; break;
    case Look::Light: style = ButtonStyle::Light; break;
    case Look::Destructive: style = ButtonStyle::Destructive; break;
    }
    const bool pressed = controls::loadingButton(title, id, loading, style, ImVec2(kColumnWidth, 36), enabled);
    // A disabled button is reported apart, so a test can wait until the
    // screen enables it.
    UiProbe::item(std::string("account:") + id + (enabled ? "" : ":off"));
    return pressed;
}

/// The account screens' text field: the shared icon text field with the
/// bordered look; answers whether the text changed.
bool field(const char* id, const std::string& hint, std::string& text, bool password = false,
           bool readOnly = false) {
    ImGuiInputTextFlags flags = 0;
    if (password)
        flags |= ImGuiInputTextFlags_Password;
    if (readOnly)
        flags |= ImGuiInputTextFlags_ReadOnly;
    controls::Border border;
    controls::IconTextField icon;
    // Through a temporary: gcc 12 takes the literal's assignment for a copy
    // between overlapping buffers.
    icon.leftImage = std::string(password ? "*" : "@");
    icon.leftPadding = 4;
    const bool changed = icon.draw(id, hint, text, flags, kColumnWidth - 32);
    // The leading ## keeps ImGui from showing the id as a label, and the probe's name drops it:
    // "##email" becomes "account:field:email". Two characters are skipped as soon as the first is
    // #, so an id has to start with both or with neither.
    UiProbe::item(std::string("account:field:") + (id[0] == '#' ? id + 2 : id));
    return changed;
}

/// The same over an optional text (none until the first edit).
bool field(const char* id, const std::string& hint, std::optional<std::string>& text, bool password = false) {
    // Edits a copy and stores it only on a change. A field that was never touched therefore stays
    // without a value, which the model can tell apart from one that was emptied.
    std::string value = text.value_or("");
    if (!field(id, hint, value, password))
        return false;
    text = value;
    return true;
}

/// The terms sentence, its link phrase in the accent colour; a click
/// anywhere on it opens the terms.
void terms(const AccountLoginModel::TermsText& text, const std::function<void()>& open) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kColumnWidth);
    if (text.link) {
        const auto [at, length] = *text.link;
        ImGui::TextUnformatted(text.text.c_str(), text.text.c_str() + at);
        // Zero spacing joins the pieces into one line as if they were a single text.
        ImGui::SameLine(0, 0);
        ImGui::PushStyleColor(ImGuiCol_Text, controls::palette().accentText);
        ImGui::TextUnformatted(text.text.c_str() + at, text.text.c_str() + at + length);
        ImGui::PopStyleColor();
        // When the link ends the sentence there is no third piece, and no empty item is added.
        if (at + length < text.text.size()) {
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(text.text.c_str() + at + length);
        }
    } else {
        ImGui::TextUnformatted(text.text.c_str());
    }
    ImGui::PopTextWrapPos();
    if (ImGui::IsItemClicked() && open)
        open();
}

// Shown while nobody is logged in. Its texts come from a model it owns, and the only thing it
// passes on is the press on the login button.
class NotLoggedInView final : public Screen {
public:
    explicit NotLoggedInView(std::function<void()> login) : login_(std::move(login)) {}
    std::string title() const override { return model_.title(); }
    void draw() override {
        beginColumn();
        heading(model_.question());
        wrapped(model_.answer());
        ImGui::Dummy(ImVec2(0, 16));
        // The button stands before the callback in the condition, so it is drawn even when no
        // callback was given; a press then does nothing.
        if (button(model_.loginButton(), "login", Look::Primary) && login_)
            login_();
        ImGui::Dummy(ImVec2(0, 16));
        ImGui::PushStyleColor(ImGuiCol_Text, controls::palette().secondaryText);
        wrapped(model_.remark());
        ImGui::PopStyleColor();
        endColumn();
    }

private:
    AccountNotLoggedinModel model_;
    std::function<void()> login_;
};

class ChooserView final : public Screen {
public:
    explicit ChooserView(std::shared_ptr<AccountLoginModel> model) : model_(std::move(model)) {}
    std::string title() const override { return cloudText("account"); }
    void draw() override {
        beginColumn();
        // Sign in with Apple has no desktop counterpart: its button stays hidden.
        if (model_->continueAppleVisible() && button(cloudText("account_continue_apple"), "apple", Look::Dark))
            model_->continueWithApple();
        if (button(cloudText("account_continue_google"), "google", Look::Light))
            model_->continueWithGoogle();
        ImGui::Dummy(ImVec2(0, 8));
        const std::string orText = cloudText("or");
        // Moves the cursor by half of the width left over: a word 20 pixels wide starts 210 pixels
        // into the column of 440.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (kColumnWidth - ImGui::CalcTextSize(orText.c_str()).x) / 2);
        ImGui::TextUnformatted(orText.c_str());
        ImGui::Dummy(ImVec2(0, 8));
        // The model keeps the text. The field works on a local copy, and a change goes back
        // through textDidChange, not by writing to the model directly.
        std::optional<std::string> email = model_->emailText();
        if (field("##email", cloudText("account_email"), email))
            model_->textDidChange(email);
        ImGui::Spacing();
        // The state is asked after the edit above was passed on, so the button can follow a
        // keystroke within the same frame.
        if (button(cloudText("account_continue_email"), "email", Look::Primary, model_->continueEmailEnabled(),
                   model_->continueEmailLoading()))
            model_->continueEmailPressed();
        ImGui::Dummy(ImVec2(0, 16));
        // The callback holds its own share of the model, so the model outlives the call even if
        // the press makes this view go away.
        terms(model_->termsText(), [model = model_] { model->termsOfServicePressed(); });
        endColumn();
    }

private:
    std::shared_ptr<AccountLoginModel> model_;
};

class LoginEmailView final : public Screen {
public:
    explicit LoginEmailView(std::shared_ptr<AccountLoginEmailModel> model) : model_(std::move(model)) {}
    std::string title() const override { return cloudText("account_login"); }
    void draw() override {
        beginColumn();
        // The email is written straight into the model and its change is not announced;
        // textDidChange is called for edits of the password.
        field("##email", cloudText("account_email"), model_->emailText);
        ImGui::Spacing();
        if (field("##password", cloudText("account_password"), model_->passwordText, true))
            model_->textDidChange();
        ImGui::Spacing();
        if (button(cloudText("account_login"), "login", Look::Primary, model_->loginEnabled(),
                   model_->loginLoading()))
            model_->loginPressed();
        // Takes no enabled state from the model, so it can be pressed whatever the fields hold.
        if (button(cloudText("account_forgot_password"), "forgot", Look::Text))
            model_->forgotPasswordPressed();
        endColumn();
    }

private:
    std::shared_ptr<AccountLoginEmailModel> model_;
};

class RegisterEmailView final : public Screen {
public:
    // openTerms may be empty; the terms are then shown but a click on them does nothing.
    RegisterEmailView(std::shared_ptr<AccountRegisterEmailModel> model, std::function<void()> openTerms)
        : model_(std::move(model)), openTerms_(std::move(openTerms)) {}
    std::string title() const override { return cloudText("account_register"); }
    void draw() override {
        beginColumn();
        field("##email", cloudText("account_email"), model_->emailText);
        ImGui::Spacing();
        field("##name", cloudText("account_myname"), model_->nameText);
        ImGui::Spacing();
        if (field("##password", cloudText("account_newpassword"), model_->passwordText, true))
            model_->textDidChange();
        ImGui::Spacing();
        if (button(cloudText("account_register"), "register", Look::Primary, model_->registerEnabled(),
                   model_->registerLoading()))
            model_->registerUser();
        ImGui::Dummy(ImVec2(0, 16));
        AccountLoginModel::TermsText text;
        text.text = cloudText("account_termsandconditions_signup");
        const std::string phrase = cloudText("account_termsandconditions");
        // The link phrase is looked up in the translated sentence. If a translation does not
        // contain it, the sentence is drawn without a link. An empty phrase would be found at
        // position 0, so it is ruled out separately.
        if (const auto at = text.text.find(phrase); !phrase.empty() && at != std::string::npos)
            text.link = std::pair{at, phrase.size()};
        terms(text, openTerms_);
        endColumn();
    }

private:
    std::shared_ptr<AccountRegisterEmailModel> model_;
    std::function<void()> openTerms_;
};

// Shows who is logged in and the ways on from there. The labels are read from the model in each
// frame, while edit is a callback because another screen has to be opened by the caller.
class LoggedInView final : public Screen {
public:
    LoggedInView(std::shared_ptr<AccountLoggedinModel> model, std::function<void()> edit)
        : model_(std::move(model)), edit_(std::move(edit)) {}
    std::string title() const override { return cloudText("account"); }
    void draw() override {
        beginColumn();
        heading(cloudText("account_loggedin"));
        wrapped(model_->usernameLabel);
        ImGui::PushStyleColor(ImGuiCol_Text, controls::palette().secondaryText);
        wrapped(model_->emailLabel);
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 16));
        if (button(cloudText("edit"), "edit", Look::Light) && edit_)
            edit_();
        ImGui::Spacing();
        if (button(cloudText("mymarks"), "marks", Look::Primary))
            model_->mymarksPressed();
        if (button(cloudText("account_logout"), "logout", Look::Text))
            model_->logoutPressed();
        endColumn();
    }

private:
    std::shared_ptr<AccountLoggedinModel> model_;
    std::function<void()> edit_;
};

class EditView final : public Screen {
public:
    explicit EditView(std::shared_ptr<AccountEditModel> model) : model_(std::move(model)) {}
    std::string title() const override { return cloudText("edit"); }
    void draw() override {
        beginColumn();
        field("##name", cloudText("account_myname"), model_->nameText);
        ImGui::Spacing();
        // An account of an external sign-in keeps the provider's address and
        // has no password here.
        if (!model_->emailFieldHidden()) {
            field("##email", cloudText("account_email"), model_->emailText);
            ImGui::Spacing();
        }
        // The button stays enabled during saving and only shows the indicator, so savePressed can
        // be called again before the first save has ended.
        if (button(cloudText("save"), "save", Look::Primary, true, model_->saveLoading()))
            model_->savePressed();
        // Three outcomes are possible: not drawn when hidden, drawn but disabled, or usable. The
        // test for hidden has to come first, because calling button draws it.
        if (!model_->changePasswordHidden() &&
            button(cloudText("account_change_password"), "password", Look::Text, model_->changePasswordEnabled()))
            model_->resetPasswordPressed();
        ImGui::Dummy(ImVec2(0, 24));
        if (button(cloudText("account_delete"), "delete", Look::Destructive, true, model_->deleteLoading()))
            model_->deleteAccountPressed();
        endColumn();
    }

private:
    std::shared_ptr<AccountEditModel> model_;
};

// Stands in for the account screens when no server is set up, and names the settings file in its
// text.
class NotConfiguredView final : public Screen {
public:
    explicit NotConfiguredView(std::string settingsFile) : settingsFile_(std::move(settingsFile)) {}
    std::string title() const override { return cloudText("account"); }
    void draw() override {
        beginColumn();
        heading(cloudText("account_noserver_title"));
        std::string text = cloudText("account_noserver_text");
        // Only the first placeholder is replaced, with its two characters making room for the
        // path. A text without one is shown unchanged.
        if (const auto at = text.find("%@"); at != std::string::npos)
            text.replace(at, 2, settingsFile_);
        wrapped(text);
        endColumn();
    }

private:
    std::string settingsFile_;
};

// Edits the shared draft in place: the text box and the checkbox write directly into its members,
// so what was typed is kept in the draft and not in the view.
class FeedbackView final : public Screen {
public:
    explicit FeedbackView(std::shared_ptr<FeedbackDraft> draft) : draft_(std::move(draft)) {}
    std::string title() const override { return cloudText("feedback"); }
    void draw() override {
        beginColumn();
        controls::textBox("##text", draft_->text, ImVec2(kColumnWidth, 220));
        ImGui::Spacing();
        if (!draft_->viewpoint.empty()) {
            // These two calls take a format string, so the texts are passed as arguments; a
            // percent sign in a viewpoint would otherwise be read as a format.
            ImGui::TextDisabled("%s", cloudText("feedback_viewpoint").c_str());
            ImGui::TextWrapped("%s", draft_->viewpoint.c_str());
            UiProbe::item("feedback:viewpoint");
            ImGui::Spacing();
        }
        // Without a log the checkbox is greyed out but keeps its tick. The tick is therefore
        // combined with logAvailable when sending: attachLog true and logAvailable false send
        // false.
        ImGui::BeginDisabled(!draft_->logAvailable);
        ImGui::Checkbox(cloudText("feedback_attachlog").c_str(), &draft_->attachLog);
        ImGui::EndDisabled();
        ImGui::Spacing();
        // Only the title depends on whether mail can be sent; both cases end in the draft's send
        // callback. The button is evaluated before that callback is tested, so it is drawn even if
        // none is set.
        if (button(cloudText(Feedback::canSendMail() ? "feedback_openmail" : "feedback_savedraft"), "send",
                   Look::Primary) &&
            draft_->send)
            draft_->send(draft_->text, draft_->attachLog && draft_->logAvailable);
        endColumn();
    }

private:
    std::shared_ptr<FeedbackDraft> draft_;
};

}  // namespace

std::shared_ptr<Screen> notLoggedIn(std::function<void()> login) {
    return std::make_shared<NotLoggedInView>(std::move(login));
}
// The model must not be null, since draw uses it without a check. The same holds for the other
// functions here that take a model or a draft; the callbacks, in contrast, may be empty.
std::shared_ptr<Screen> chooser(std::shared_ptr<AccountLoginModel> model) {
    return std::make_shared<ChooserView>(std::move(model));
}
std::shared_ptr<Screen> loginEmail(std::shared_ptr<AccountLoginEmailModel> model) {
    return std::make_shared<LoginEmailView>(std::move(model));
}
std::shared_ptr<Screen> registerEmail(std::shared_ptr<AccountRegisterEmailModel> model,
                                      std::function<void()> openTerms) {
    return std::make_shared<RegisterEmailView>(std::move(model), std::move(openTerms));
}
std::shared_ptr<Screen> loggedIn(std::shared_ptr<AccountLoggedinModel> model, std::function<void()> edit) {
    return std::make_shared<LoggedInView>(std::move(model), std::move(edit));
}
std::shared_ptr<Screen> edit(std::shared_ptr<AccountEditModel> model) {
    return std::make_shared<EditView>(std::move(model));
}
// The path is copied into the view, so the caller's string need not outlive the call.
std::shared_ptr<Screen> notConfigured(const std::string& settingsFile) {
    return std::make_shared<NotConfiguredView>(settingsFile);
}
std::shared_ptr<Screen> feedback(std::shared_ptr<FeedbackDraft> draft) {
    return std::make_shared<FeedbackView>(std::move(draft));
}

}  // namespace accountviews
