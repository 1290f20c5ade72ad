#pragma once

#include "core/settings/PlayerSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mogura {

// The values a number setting takes in the settings screen: lowest, lowest + step, ... highest.
struct StepRange {
    double lowest;
    double highest;
    double step;
};

// The value one step to the right (direction > 0) or to the left: the next multiple of the step that
// way, so that a value between steps (given on the command line, or written by hand) moves to the
// step next to it. nullopt when that would leave the range: the value stays where it is.
std::optional<double> steppedValue(double value, const StepRange& range, int direction);

// The HTS voice files (*.htsvoice) in these folders and their subfolders, each file once, folder by
// folder, sorted by path within each.
QStringList findVoiceFiles(const QStringList& folders);

// The player's settings while the game runs: the settings screen changes them one step at a time,
// each change is told to whatever applies it (changed) and then saved to the settings file, that
// setting alone.
class LiveSettings : public QObject {
    Q_OBJECT
public:
    // voices: the voice files offered; readySpeechVoice: the one the ready speech was made with, which
    // is also the voice in use when settings.voice is empty.
    LiveSettings(PlayerSettings settings, QString settingsFile, QStringList voices, QString readySpeechVoice,
                 QObject* parent = nullptr);

    const PlayerSettings& settings() const { return m_settings; }
    // The settings offered, in order; the voice only when there is more than one.
    std::vector<ChangeableSetting> offered() const;
    // The voices offered, the one in use among them.
    const QStringList& voices() const { return m_voices; }
    // The voice in use: an index into voices().
    int voiceIndex() const;

    // Moves the setting one step to the right (direction > 0) or to the left, applies and saves it;
    // false, with nothing changed, at the end of its range.
    bool change(ChangeableSetting setting, int direction);
    // Why the last change could not be saved, for the player; empty when it was saved.
    const QString& saveProblem() const { return m_saveProblem; }
    // True once in the run: the first time it is asked while the voice in use is not the one the
    // ready speech was made with (its speech is then made as the game goes).
    bool firstTimeAwayFromReadySpeech();

signals:
    // After the value changed and before it is saved: the speech, the lead-in and the record follow it.
    void changed(ChangeableSetting setting);

private:
    QString voiceInUse() const;
    bool step(ChangeableSetting setting, int direction);

    PlayerSettings m_settings;
    const QString m_settingsFile;
    QStringList m_voices;
    const QString m_readySpeechVoice;
    QString m_saveProblem;
    bool m_awayFromReadySpeechTold = false;
};

} // namespace mogura
