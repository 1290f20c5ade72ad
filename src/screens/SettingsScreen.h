#pragma once

#include "core/settings/PlayerSettings.h"
#include "screens/Screen.h"

#include <vector>

class QLabel;

namespace mogura {

class LiveSettings;
class Speech;

// The settings screen: says its keys once, then the setting that has the focus with its value. The
// up and down arrows move the focus, the left and right arrows change the value one step, each
// change said at once in the voice it gives; space (or "ＯＫ") closes the screen.
class SettingsScreen final : public Screen {
    Q_OBJECT
public:
    SettingsScreen(Platform& platform, Speech& speech, LiveSettings& settings);

    // The label of the focused setting and its value, as shown.
    QString focusedText() const;

signals:
    // A change could not be saved: why, for the main screen's status line; empty once one is saved.
    void saveProblemChanged(const QString& problem);

protected:
    void onActivate() override;
    void onKeyPress(int code) override;
    void onUnload() override;
    // The arrows type no character, so they never reach onKeyPress: they are taken here.
    bool onKeyWithoutCharacter(int qtKey) override;

private:
    ChangeableSetting focused() const { return m_offered[m_focus]; }
    QString focusedSentence() const;
    void moveFocus(int direction);
    void changeValue(int direction);
    void showFocused();
    void say(const QString& text);

    Speech& m_speech;
    LiveSettings& m_settings;
    const std::vector<ChangeableSetting> m_offered;
    std::size_t m_focus = 0;

    QLabel* m_focusedSetting = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_okButton = nullptr;
};

} // namespace mogura
