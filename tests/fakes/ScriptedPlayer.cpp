/*
 * Plays the game through its real screen on virtual time. The constructor listens to FakeSpeech;
 * as each prompt starts, onPrompt reads the drawn character from Form2's Label2, asks the strategy
 * for an answer with turns counted from 1, and schedules the answer's keys from the prompt's end
 * plus its delay, 0.1 s apart. Each key is looked up against Form2 only when its time comes, then
 * sent as a press and release. The destructor removes the listener so that FakeSpeech never calls
 * a destroyed player.
 */
#include "fakes/ScriptedPlayer.h"

#include "core/game/CharacterSets.h"
#include "core/game/Syllables.h"
#include "fakes/FakeSpeech.h"
#include "fakes/VirtualPlatform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

namespace mogura::testing {

namespace {

QStringList keysFor(const Answer& answer, const QString& drawn)
{
    switch (answer.kind) {
    case Answer::Right: {
        // A syllable is typed by the letters of its Hepburn spelling.
        if (const Syllable* syllable = findSyllable(drawn))
            return syllable->hepburn.split(QString(), Qt::SkipEmptyParts);
        return {asKeyboardTypesIt(drawn)};
    }
    case Answer::SmallLetter: return {drawn.toLower()};
    case Answer::Wrong: return {QStringLiteral("#")};
    case Answer::None: return {};
    case Answer::Keys: return answer.keys;
    }
    return {};
}

} // namespace

// Half-width voicing marks are mapped by hand, since NFKC would turn them into combining marks;
// other characters go through NFKC, so half-width ｱ becomes ア.
QString asKeyboardTypesIt(const QString& drawn)
{
    if (drawn == QStringLiteral("ﾞ"))
        return QStringLiteral("゛");
    if (drawn == QStringLiteral("ﾟ"))
        return QStringLiteral("゜");
    return drawn.normalized(QString::NormalizationForm_KC);
}

QWidget* visibleScreen(const QString& name)
{
    // The first visible top-level widget with the name; a hidden one is skipped.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

QString label(const QString& screen, const QString& name)
{
    QWidget* widget = visibleScreen(screen);
    auto* found = widget ? widget->findChild<QLabel*>(name) : nullptr;
    // A missing screen or label yields a marker naming both, so a failing comparison shows what
    // was not found.
    return found ? found->text() : QStringLiteral("<no label %1 on %2>").arg(name, screen);
}

void typeKey(QWidget* screen, const QString& text)
{
    QWidget* target = screen->focusWidget() ? screen->focusWidget() : screen;
    // A single ASCII character gets its upper-case letter's code as the key, "a" giving Qt::Key_A;
    // anything else is sent as text with Key_unknown.
    const bool ascii = text.size() == 1 && text.at(0).unicode() < 0x80;
    const int key = ascii ? int(text.at(0).toUpper().unicode()) : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

ScriptedPlayer::ScriptedPlayer(VirtualPlatform& platform, FakeSpeech& speech, Strategy strategy)
    : m_platform(platform)
    , m_speech(speech)
    , m_strategy(std::move(strategy))
{
    // The prompt's end is derived from its start and its scripted duration.
    m_listener = speech.onSpeak([this](const FakeSpeech::Utterance& u) {
        if (isPrompt(u.text))
            onPrompt(u.startTime + m_speech.duration(u.text));
    });
}

ScriptedPlayer::~ScriptedPlayer()
{
    m_speech.removeListener(m_listener);
}

void ScriptedPlayer::onPrompt(double promptEnd)
{
    const QString drawn = label(QStringLiteral("Form2"), QStringLiteral("Label2"));
    m_drawn.append(drawn);
    // The character was appended first, so the first prompt is turn 1.
    const Answer answer = m_strategy(static_cast<int>(m_drawn.size()), drawn);
    double at = promptEnd + answer.delay;
    // A prompt ending at 100.0 with delay -0.5 and keys s, h, i schedules them at 99.5, 99.6 and
    // 99.7.
    for (const QString& key : keysFor(answer, drawn)) {
        m_platform.at(at, [key] {
            // If Form2 is gone by the key's time, the key is dropped.
            if (QWidget* game = visibleScreen(QStringLiteral("Form2")))
                typeKey(game, key);
        });
        at += 0.1;
    }
}

} // namespace mogura::testing
