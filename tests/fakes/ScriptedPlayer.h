#pragma once

#include "fakes/Answer.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace mogura::testing {

class FakeSpeech;
class VirtualPlatform;

// A player who listens for each prompt, reads the drawn character off the game screen as a screen
// reader would, and answers through real key events on virtual time.
class ScriptedPlayer {
public:
    using Strategy = std::function<Answer(int turn, const QString& drawn)>;

    ScriptedPlayer(VirtualPlatform& platform, FakeSpeech& speech, Strategy strategy);
    ~ScriptedPlayer();
    ScriptedPlayer(const ScriptedPlayer&) = delete;
    ScriptedPlayer& operator=(const ScriptedPlayer&) = delete;

    // The characters drawn so far, in order.
    const QStringList& drawn() const { return m_drawn; }

private:
    void onPrompt(double promptEnd);

    VirtualPlatform& m_platform;
    FakeSpeech& m_speech;
    Strategy m_strategy;
    int m_listener = 0;
    QStringList m_drawn;
};

// What a kana keyboard delivers for a half-width sign: its full-width twin (a letter as it is).
QString asKeyboardTypesIt(const QString& drawn);
// The visible screen on top (the modal one if any), by object name ("Form2" ...), or nullptr.
QWidget* visibleScreen(const QString& name);
// Types text as one key press into the screen's focus widget (or the screen itself).
void typeKey(QWidget* screen, const QString& text);
// The caption of a screen's label by object name, e.g. label("Form2", "lbl得点(0)").
QString label(const QString& screen, const QString& name);

} // namespace mogura::testing
