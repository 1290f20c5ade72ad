#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace mogura {

enum class Language { Japanese, English };

// The language of the player's messages: Japanese when the locale chosen for messages (LC_ALL,
// LC_MESSAGES, LANG, in that order, and LANGUAGE as gettext reads it) is a Japanese one.
Language messageLanguage(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// One text in the player's language.
struct LocalText {
    const char* japanese;
    const char* english;
    QString in(Language language) const
    {
        return QString::fromUtf8(language == Language::Japanese ? japanese : english);
    }
};

} // namespace mogura
