#pragma once

#include "core/shared/FileCare.h"

#include <QString>

#include <array>

namespace mogura {

// The messages of the main screen's status line. Each kind holds at most one text at a time; the
// line shows the text of the first kind that has one, in the order of the kinds below.
class StatusMessages {
public:
    enum Kind {
        FailedWrite,        // a save or clear that failed, until the next one that works
        DamagedFile,        // the high-score file was found damaged / its bytes were kept
        RecordFile,         // the record of play could not be written / a damaged one was kept aside
        SettingNotSaved,    // a setting changed in the game could not be saved, until one is
        BadSetting,         // a settings value that could not be used
        SpeechUnavailable,  // why the game cannot speak
        ScoreFileCreated,   // where the high-score file was made, on the start that made it
        kKinds
    };

    void set(Kind kind, const QString& text) { m_texts[kind] = text; }
    void clear(Kind kind) { m_texts[kind].clear(); }
    // The text the line shows; empty when there is none.
    QString shown() const;

private:
    std::array<QString, kKinds> m_texts;
};

// Why a file could not be written, as the status line says it: in Japanese, which the game's voice
// and a screen reader can read; a reason without a name of its own by the system's error number.
QString failureReason(const filecare::FileError& failure);

} // namespace mogura
