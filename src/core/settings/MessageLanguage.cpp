#include "core/settings/MessageLanguage.h"

namespace mogura {

Language messageLanguage(const QProcessEnvironment& environment)
{
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QLatin1String(name));
        if (!locale.isEmpty())
            break;
    }
    // As gettext does: LANGUAGE decides among languages, except in the untranslated C locale.
    const QString language = environment.value(QStringLiteral("LANGUAGE")).section(u':', 0, 0);
    const bool untranslated = locale.isEmpty() || locale == QStringLiteral("C") || locale == QStringLiteral("POSIX");
    if (!language.isEmpty() && !untranslated)
        locale = language;
    return locale.startsWith(QStringLiteral("ja")) ? Language::Japanese : Language::English;
}

} // namespace mogura
