/*
 * Builds the prompt and, when it is confirmed, passes the field's text to the engine.
 */
#include "cloud/CheatCode.h"

#include "cloud/Alert.h"
#include "cloud/CloudEngine.h"
#include "cloud/CloudText.h"

void CheatCode::presentCheatCodePrompt(AlertPresenter& presenter, CloudEngine* engine) {
    auto alert = std::make_shared<Alert>();
    alert->title = "Enter cheat code";
    alert->textField = std::make_shared<std::string>();
    alert->actions.push_back(Alert::Action{cloudText("cancel"), Alert::ActionStyle::Default, {}});
    // The closure shares the text field, so submit reads it at confirmation and not now; the
    // engine is a raw pointer and must still exist then.
    alert->actions.push_back(Alert::Action{cloudText("ok"), Alert::ActionStyle::Cancel,
                                           [field = alert->textField, engine] { submit(field, engine); }});
    presenter.present(alert, true);
}

void CheatCode::submit(const std::shared_ptr<std::string>& text, CloudEngine* engine) {
    if (!text || engine == nullptr) {
        return;
    }
    engine->handleCheatcode(*text);
}
