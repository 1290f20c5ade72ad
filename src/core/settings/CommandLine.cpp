/*
 * Turns the program's arguments into a StartRequest: refuse with a message, show help or version
 * text, or start with settings. The options are help, version and save plus one valued option for
 * each entry of settingValues(). Command-line values are stored first, and any bad one refuses.
 * readSettingsFile then fills in the rest and its problems are collected. With --save, the values
 * given on the command line are written to the settings file.
 */
#include "core/settings/CommandLine.h"

#include "core/settings/HelpText.h"
#include "core/settings/SettingValues.h"

#include <QCommandLineParser>

#include <algorithm>
#include <optional>
#include <utility>

#ifndef MOGURA_VERSION
#error "MOGURA_VERSION comes from the top-level CMakeLists.txt"
#endif

namespace mogura {

namespace {

const QString kProgram = QStringLiteral("onsei-mogura");

QString optionError(Language language, const QString& option, const QString& problem)
{
    // Example: (English, "speed", "a value is missing") gives "onsei-mogura: --speed: a value is
    // missing."; Japanese ends with "。" instead.
    return QStringLiteral("%1: --%2: %3%4").arg(kProgram, option, problem, language == Language::Japanese ? QStringLiteral("。") : QStringLiteral("."));
}

QString seeHelp(Language language)
{
    return LocalText{"使い方は onsei-mogura --help で表示します。", "See onsei-mogura --help."}.in(language);
}

// The option an argument names, "=value" aside: "--name", or "-name" (single-dash words are long
// options here).
const QCommandLineOption* optionNamedBy(const QString& argument, const QList<QCommandLineOption>& options)
{
    // "--speed=3" gives "--speed"; an argument without a dash never names an option.
    const QString name = argument.section(u'=', 0, 0);
    const qsizetype dashes = name.startsWith(QStringLiteral("--")) ? 2 : name.startsWith(u'-') ? 1 : 0;
    const auto named = std::find_if(options.begin(), options.end(), [&](const QCommandLineOption& option) {
        return dashes > 0 && option.names().contains(name.mid(dashes));
    });
    return named == options.end() ? nullptr : &*named;
}

// An option that takes a value but has none: it is the last argument ("--speed" alone), or one of
// the program's own options follows it ("--scores --save"), which is never taken for its value.
std::optional<QString> optionMissingItsValue(const QStringList& arguments, const QList<QCommandLineOption>& options)
{
    // Index 0 is the program; after "--" everything is positional, so the scan stops there.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i) {
        const QCommandLineOption* option = optionNamedBy(arguments[i], options);
        // Unknown arguments, flags without a value and the "--name=value" form need no following
        // value.
        if (!option || option->valueName().isEmpty() || arguments[i].contains(u'='))
            continue;
        // "--scores --save" returns "scores" instead of taking "--save" as the path.
        if (i + 1 == arguments.size() || optionNamedBy(arguments[i + 1], options))
            return option->names().last();
        // "--speed 3 --save" skips "3" here, so a value is never read as an option name.
        ++i;  // its value
    }
    return std::nullopt;
}
} // namespace

QString versionText()
{
    return kProgram + u' ' + QStringLiteral(MOGURA_VERSION);
}

StartRequest readPlayerSettings(const QStringList& arguments, const QString& settingsFile, Language language)
{
    StartRequest request;
    const auto refuse = [&](const QString& message) {
        request.outcome = StartRequest::Outcome::Refuse;
        request.text = message + u'\n' + seeHelp(language) + u'\n';
        return request;
    };

    QCommandLineParser parser;
    // Makes "-speed" mean "--speed", as optionNamedBy assumes.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption save(QStringLiteral("save"));
    QList<QCommandLineOption> options{help, version, save};
    for (const SettingValue& setting : settingValues())
        options << QCommandLineOption(QLatin1String(setting.name), QString(), QStringLiteral("value"));
    parser.addOptions(options);

    // Checked before parsing because the parser would otherwise take the next argument as the
    // value.
    if (const auto option = optionMissingItsValue(arguments, options))
        return refuse(optionError(language, *option, LocalText{"値がありません", "a value is missing"}.in(language)));
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        // A one-letter name is shown with one dash ("-x"); a longer one, even if typed "-foo", is
        // shown with two ("--foo").
        if (!unknown.isEmpty())
            return refuse(QStringLiteral("%1: %2").arg(kProgram, LocalText{"知らないオプションです: %1。", "unknown option %1."}
                                                                     .in(language)
                                                                     .arg((unknown.first().size() == 1 ? QStringLiteral("-")
                                                                                                       : QStringLiteral("--"))
                                                                          + unknown.first())));
        return refuse(QStringLiteral("%1: %2").arg(kProgram, parser.errorText()));
    }
    // This includes arguments given after "--".
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("%1: %2").arg(kProgram, LocalText{"余分な引数です: %1。", "unexpected argument %1."}
                                                                 .in(language)
                                                                 .arg(parser.positionalArguments().first())));
    // Help wins over version when both are given, but only once every argument has passed the
    // checks above.
    if (parser.isSet(help)) {
        request.outcome = StartRequest::Outcome::ShowText;
        request.text = helpText(language, settingsFile);
        return request;
    }
    if (parser.isSet(version)) {
        request.outcome = StartRequest::Outcome::ShowText;
        request.text = versionText() + u'\n';
        return request;
    }

    // The command line first: a bad value there stops everything.
    PlayerSettings& settings = request.settings;
    QStringList givenNames;
    for (const SettingValue& setting : settingValues()) {
        const QString name = QLatin1String(setting.name);
        if (!parser.isSet(name))
            continue;
        // store returns a problem text for a bad value; one bad value refuses the whole start.
        if (const auto problem = setting.store(parser.value(name), settings, language))
            return refuse(optionError(language, name, *problem));
        // These names are kept from the file's values and are what --save writes.
        givenNames << name;
    }

    // Then the file, for what the command line leaves open; a bad value there falls back to the default.
    request.problems << readSettingsFile(settingsFile, givenNames, settings, language);
    // --save without any setting option writes nothing and reports nothing.
    if (parser.isSet(save) && !givenNames.isEmpty()) {
        QList<std::pair<QString, QString>> values;
        for (const QString& name : givenNames) {
            // As the player wrote it, but with the checked form of paths.
            QString value = parser.value(name).trimmed();
            // For voice and scores, the value comes from the stored settings, the form that store
            // checked; other values are the trimmed text.
            if (name == QStringLiteral("voice"))
                value = settings.voice;
            else if (name == QStringLiteral("scores"))
                value = settings.scores;
            values.append({name, value});
        }
        // A failed write does not stop the start; it only adds a problem.
        if (!writeSettingsFile(settingsFile, values))
            request.problems << settingsNotSavedMessage(settingsFile, language);
    }
    return request;
}

} // namespace mogura
