#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace mogura::testing {

class FakeSpeech;
class VirtualPlatform;

// What the player does in one turn.
struct Answer {
    enum Kind {
        Right,       // the drawn character's key (a full-width kana as a kana keyboard delivers it)
        SmallLetter, // the small letter of the drawn capital
        Wrong,       // a key that is never right
        None,        // no key at all
        Keys,        // the texts in keys, one after another, 0.1 s apart
    };
    Kind kind = Right;
    double delay = 0;  // seconds after the prompt's end; negative = while it is still sounding
    QStringList keys = {};
};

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

// The visible screen on top (the modal one if any), by object name ("Form2" ...), or nullptr.
QWidget* visibleScreen(const QString& name);
// Types text as one key press into the screen's focus widget (or the screen itself).
void typeKey(QWidget* screen, const QString& text);
// The caption of a screen's label by object name, e.g. label("Form2", "lbl得点(0)").
QString label(const QString& screen, const QString& name);
// True when the text is one of the game's 74 prompts.
bool isPrompt(const QString& text);

} // namespace mogura::testing
