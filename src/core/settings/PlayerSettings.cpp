#include "core/settings/PlayerSettings.h"

#include "core/scores/HighScores.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#ifndef MOGURA_VERSION
#error "MOGURA_VERSION comes from the top-level CMakeLists.txt"
#endif

namespace mogura {

namespace {

const QString kProgram = QStringLiteral("onsei-mogura");

// One text in the player's language.
struct Text {
    const char* japanese;
    const char* english;
    QString in(Language language) const
    {
        return QString::fromUtf8(language == Language::Japanese ? japanese : english);
    }
};

// A value checked and stored, or what is wrong with it (a sentence in the player's language).
using Store = std::function<std::optional<QString>(const QString& value, PlayerSettings& settings, Language language)>;

std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);  // C locale: "1.5", never "1,5"
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The place a path names on disk. Qt takes a leading ':' for one of its resources: such a path is
// the file of that name in the working folder.
QString placeOnDisk(const QString& path)
{
    return path.startsWith(u':') ? QDir::currentPath() + u'/' + path : path;
}

// Bytes that are not valid in the file system's encoding were decoded into replacement characters,
// which name another place than the one given.
std::optional<QString> undecodablePath(const QString& value, Language language)
{
    if (!value.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return Text{"「%1」は、ファイルの名前の文字コードとして正しくありません",
                "'%1' is not a valid name in the file system's encoding"}
        .in(language).arg(value);
}

// Where the high-score file goes when a path is given: a folder means data2.txt in it.
QString scoreFilePath(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(placeOnDisk(path)));
    if (info.isDir())
        return QDir(info.absoluteFilePath()).filePath(QStringLiteral("data2.txt"));
    return info.absoluteFilePath();
}

// Missing folders are made; then a new file must be possible there, as an atomic save needs.
bool canWriteIn(const QString& folder)
{
    return QDir().mkpath(folder) && canCreateFilesIn(folder);
}

std::optional<QString> storeSpeed(const QString& value, PlayerSettings& settings, Language language)
{
    const auto speed = number(value);
    if (!speed || *speed < PlayerSettings::kSlowest || *speed > PlayerSettings::kFastest)
        return Text{"「%1」は速さになりません。0.5 から 2.0 までの数を指定してください（例: 1.5）",
                    "'%1' is not a speed: give a number from 0.5 to 2.0 (for example 1.5)"}
            .in(language).arg(value);
    settings.speed = *speed;
    return std::nullopt;
}

std::optional<QString> storeVolume(const QString& value, PlayerSettings& settings, Language language)
{
    bool ok = false;
    const int volume = value.trimmed().toInt(&ok);
    if (!ok || volume < 0 || volume > 100)
        return Text{"「%1」は音量になりません。0 から 100 までの整数を指定してください",
                    "'%1' is not a volume: give a whole number from 0 to 100"}
            .in(language).arg(value);
    settings.volume = volume;
    return std::nullopt;
}

std::optional<QString> storeVoice(const QString& value, PlayerSettings& settings, Language language)
{
    if (const auto undecodable = undecodablePath(value, language))
        return undecodable;
    const QFileInfo file(placeOnDisk(value));
    if (value.isEmpty() || !file.isFile() || !file.isReadable())
        return Text{"音声ファイル「%1」が見つからないか、読めません", "the voice file '%1' does not exist or cannot be read"}
            .in(language).arg(value);
    settings.voice = file.absoluteFilePath();
    return std::nullopt;
}

std::optional<QString> storeLeadIn(const QString& value, PlayerSettings& settings, Language language)
{
    const QString choice = value.trimmed().toLower();
    if (choice == QStringLiteral("auto"))
        settings.leadIn = LeadIn::Auto;
    else if (choice == QStringLiteral("on"))
        settings.leadIn = LeadIn::On;
    else if (choice == QStringLiteral("off"))
        settings.leadIn = LeadIn::Off;
    else
        return Text{"「%1」は使えません。auto、on、off のどれかを指定してください", "'%1' is not one of auto, on and off"}
            .in(language).arg(value);
    return std::nullopt;
}

std::optional<QString> storeLeadInSeconds(const QString& value, PlayerSettings& settings, Language language)
{
    const auto seconds = number(value);
    if (!seconds || *seconds < 0 || *seconds > PlayerSettings::kLongestLeadInSeconds)
        return Text{"「%1」は秒数になりません。0 から 5 までの数を指定してください",
                    "'%1' is not a number of seconds from 0 to 5"}
            .in(language).arg(value);
    settings.leadInSeconds = *seconds;
    return std::nullopt;
}

std::optional<QString> storeScores(const QString& value, PlayerSettings& settings, Language language)
{
    if (value.trimmed().isEmpty())
        return Text{"ハイスコアのファイルの場所が空です", "the place of the high-score file is empty"}.in(language);
    if (const auto undecodable = undecodablePath(value, language))
        return undecodable;
    const QString path = scoreFilePath(value);
    const QString folder = QFileInfo(path).absolutePath();
    if (!canWriteIn(folder))
        return Text{"フォルダー「%1」は作ることも書き込むこともできません", "the folder '%1' can neither be created nor written to"}
            .in(language).arg(folder);
    settings.scores = path;
    return std::nullopt;
}

std::optional<QString> storeStatistics(const QString& value, PlayerSettings& settings, Language language)
{
    const QString choice = value.trimmed().toLower();
    if (choice == QStringLiteral("on"))
        settings.statistics = true;
    else if (choice == QStringLiteral("off"))
        settings.statistics = false;
    else
        return Text{"「%1」は使えません。on か off を指定してください", "'%1' is not one of on and off"}
            .in(language).arg(value);
    return std::nullopt;
}

struct Setting {
    const char* name;  // the option's long name and the settings file's key
    Text valueName;
    Text description;
    Store store;
};

const std::vector<Setting>& settingsTable()
{
    static const std::vector<Setting> table = {
        {"speed", {"倍率", "FACTOR"},
         {"読み上げの速さ。0.5〜2.0、ふつうは 1.0（2.0 で倍の速さ）。",
          "How fast the game speaks, 0.5 to 2.0; normally 1.0 (2.0 is twice as fast)."},
         storeSpeed},
        {"volume", {"パーセント", "PERCENT"},
         {"読み上げの音量。0〜100、ふつうは 100。", "How loud the game speaks, 0 to 100; normally 100."}, storeVolume},
        {"voice", {"ファイル", "FILE"},
         {"別の HTS 音声ファイル（.htsvoice）の声で読み上げます。", "Speak with another HTS voice file (.htsvoice)."},
         storeVoice},
        {"lead-in", {"auto|on|off", "auto|on|off"},
         {"画面が開いたとき、スクリーンリーダーが画面の名前を読み終えるまで待ってから話し始めます。"
          "auto はスクリーンリーダーが動いているときだけ待ちます。ふつうは auto。",
          "When a window opens, wait for the screen reader to announce it before speaking. auto waits only "
          "while a screen reader runs; normally auto."},
         storeLeadIn},
        {"lead-in-seconds", {"秒", "SECONDS"},
         {"その待ち時間。0〜5、ふつうは 2.5。", "How long that wait is, 0 to 5; normally 2.5."}, storeLeadInSeconds},
        {"scores", {"ファイル", "FILE"},
         {"ハイスコアを記録するファイル（data2.txt）。フォルダーを指定するとその中の data2.txt。"
          "ないフォルダーは作ります。",
          "The high-score file (data2.txt); a folder means data2.txt in it. Missing folders are created."},
         storeScores},
        {"statistics", {"on|off", "on|off"},
         {"文字ごとの記録（成績と練習に使います）を残すか。レッスンの進み具合は off でも残ります。"
          "記録はこのコンピューターの中だけに置かれます。ふつうは on。",
          "Whether the game records how each character went (for the report and the practice round); the "
          "lessons passed are kept either way. The record never leaves this computer; normally on."},
         storeStatistics},
    };
    return table;
}

const Text kSaveDescription{"次回からも使う設定として、指定した値を設定ファイルに保存します。",
                            "Also save the values given as the new defaults in the settings file."};

QString optionError(Language language, const QString& option, const QString& problem)
{
    return QStringLiteral("%1: --%2: %3%4").arg(kProgram, option, problem, language == Language::Japanese ? QStringLiteral("。") : QStringLiteral("."));
}

QString seeHelp(Language language)
{
    return Text{"使い方は onsei-mogura --help で表示します。", "See onsei-mogura --help."}.in(language);
}

// The value of a settings file entry as it was written: QSettings turns "a,b" into a list.
QString fileValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

// The option an argument names, "=value" aside: "--name", or "-name" (single-dash words are long
// options here).
const QCommandLineOption* optionNamedBy(const QString& argument, const QList<QCommandLineOption>& options)
{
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
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QStringLiteral("--"); ++i) {
        const QCommandLineOption* option = optionNamedBy(arguments[i], options);
        if (!option || option->valueName().isEmpty() || arguments[i].contains(u'='))
            continue;
        if (i + 1 == arguments.size() || optionNamedBy(arguments[i + 1], options))
            return option->names().last();
        ++i;  // its value
    }
    return std::nullopt;
}

constexpr int kHelpColumn = 30;  // where the descriptions start
constexpr int kHelpWidth = 79;   // the terminal's width, in columns

// Columns on a terminal: Japanese characters take two.
int displayWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// Lines of at most `width` columns, broken at a space, or after any Japanese character.
QStringList wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ')) {
        // A Japanese run may be broken anywhere: it goes in character by character.
        const bool japanese = displayWidth(word) > word.size();
        const QStringList pieces = japanese ? QStringList(word.begin(), word.end()) : QStringList{word};
        bool first = true;
        for (const QString& piece : pieces) {
            const QString joint = (first && !line.isEmpty()) ? QStringLiteral(" ") : QString();
            first = false;
            if (!line.isEmpty() && displayWidth(line + joint + piece) > width) {
                // Closing marks and the long-vowel mark never start a line.
                if (japanese && QStringLiteral("、。）」ー").contains(piece) && line.size() > 1) {
                    const QString last = line.right(1);
                    line.chop(1);
                    lines << line;
                    line = last + piece;
                    continue;
                }
                lines << line;
                line = piece;
                continue;
            }
            line += joint + piece;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString notSaved(const QString& settingsFile, Language language)
{
    return Text{"設定を %1 に保存できませんでした。", "The settings could not be saved to %1."}.in(language).arg(settingsFile);
}

// Sets these keys in the file as it is on disk now; the others stay as they are there. QSettings
// writes a new file beside the old one and renames it, so a failed write leaves the old file whole.
bool writeSettings(const QString& settingsFile, const QList<std::pair<QString, QString>>& values)
{
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    QSettings file(settingsFile, QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        // No value means the usual one, which the file says by leaving the key out.
        if (value.isEmpty())
            file.remove(key);
        else
            file.setValue(key, value);
    }
    file.sync();
    return file.status() == QSettings::NoError;
}

// A number as the command line takes it: "1.5", "2", "0.25".
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The settings file's key and value of a setting that changes while the game runs.
std::pair<QString, QString> fileEntry(const PlayerSettings& settings, ChangeableSetting setting)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    switch (setting) {
    case ChangeableSetting::Speed:
        return {QStringLiteral("speed"), numberText(settings.speed)};
    case ChangeableSetting::Volume:
        return {QStringLiteral("volume"), QString::number(settings.volume)};
    case ChangeableSetting::Voice:
        return {QStringLiteral("voice"), settings.voice};
    case ChangeableSetting::LeadIn:
        return {QStringLiteral("lead-in"), settings.leadIn == LeadIn::Auto ? QStringLiteral("auto")
                                                                         : onOff(settings.leadIn == LeadIn::On)};
    case ChangeableSetting::LeadInSeconds:
        return {QStringLiteral("lead-in-seconds"), numberText(settings.leadInSeconds)};
    case ChangeableSetting::Recording:
        return {QStringLiteral("statistics"), onOff(settings.statistics)};
    }
    return {};
}

} // namespace

double PlayerSettings::leadInFor(bool screenReaderRunning) const
{
    const bool wanted = leadIn == LeadIn::On || (leadIn == LeadIn::Auto && screenReaderRunning);
    return wanted ? leadInSeconds : 0.0;
}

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

QString defaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/onsei-mogura/onsei-mogura.conf");
}

QString versionText()
{
    return kProgram + u' ' + QStringLiteral(MOGURA_VERSION);
}

QString helpText(Language language, const QString& settingsFile)
{
    const bool japanese = language == Language::Japanese;
    struct Row {
        QString option;
        QString description;
    };
    std::vector<Row> rows = {
        {QStringLiteral("-h, --help"), Text{"この説明を表示して終わります。", "Show this help and exit."}.in(language)},
        {QStringLiteral("-v, --version"), Text{"版を表示して終わります。", "Show the version and exit."}.in(language)},
    };
    for (const Setting& setting : settingsTable())
        rows.push_back({QStringLiteral("--%1 %2").arg(QLatin1String(setting.name), setting.valueName.in(language)),
                        setting.description.in(language)});
    rows.push_back({QStringLiteral("--save"), kSaveDescription.in(language)});

    const QString lessons = Text{"メイン画面の F でキーの場所のレッスンが開きます。レッスン画面でほかのキーを押すと、"
                                 "そのキーで打てる文字と場所を言います。",
                                 "F on the main screen opens lessons on where the keys are; there, any other key is "
                                 "said with what it types and where it is."}
                                .in(language);
    QString text = (japanese ? QStringLiteral("使い方: onsei-mogura [オプション]\n"
                                              "耳で遊ぶキーボードゲーム「音声もぐらたたきゲーム」を始めます。\n")
                             : QStringLiteral("Usage: onsei-mogura [options]\nStarts the keyboard game played by ear.\n"))
                   + wrapped(lessons, kHelpWidth).join(u'\n')
                   + (japanese ? QStringLiteral("\n\nオプション:\n") : QStringLiteral("\n\nOptions:\n"));
    for (const Row& row : rows) {
        const QString option = QStringLiteral("  ") + row.option;
        const int width = displayWidth(option);
        text += option + (width < kHelpColumn ? QString(kHelpColumn - width, u' ') : QStringLiteral("\n") + QString(kHelpColumn, u' '));
        text += wrapped(row.description, kHelpWidth - kHelpColumn).join(u'\n' + QString(kHelpColumn, u' ')) + u'\n';
    }
    text += (japanese ? QStringLiteral("\n設定ファイル:\n  %1\n") : QStringLiteral("\nSettings file:\n  %1\n")).arg(settingsFile);
    const QString rule = Text{"コマンドラインの値はその回だけ使われます。設定ファイルは --save を付けたときと、"
                              "ゲームの設定の画面（メイン画面で O）で値を変えたときだけ書き換わります。",
                              "A value on the command line holds for that run; the settings file changes only with --save, "
                              "and when a value is changed in the game's settings window (O on the main screen)."}
                             .in(language);
    return text + wrapped(rule, kHelpWidth).join(u'\n') + u'\n';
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
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption save(QStringLiteral("save"));
    QList<QCommandLineOption> options{help, version, save};
    for (const Setting& setting : settingsTable())
        options << QCommandLineOption(QLatin1String(setting.name), QString(), QStringLiteral("value"));
    parser.addOptions(options);

    if (const auto option = optionMissingItsValue(arguments, options))
        return refuse(optionError(language, *option, Text{"値がありません", "a value is missing"}.in(language)));
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(QStringLiteral("%1: %2").arg(kProgram, Text{"知らないオプションです: %1。", "unknown option %1."}
                                                                     .in(language)
                                                                     .arg((unknown.first().size() == 1 ? QStringLiteral("-")
                                                                                                       : QStringLiteral("--"))
                                                                          + unknown.first())));
        return refuse(QStringLiteral("%1: %2").arg(kProgram, parser.errorText()));
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("%1: %2").arg(kProgram, Text{"余分な引数です: %1。", "unexpected argument %1."}
                                                                 .in(language)
                                                                 .arg(parser.positionalArguments().first())));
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
    for (const Setting& setting : settingsTable()) {
        const QString name = QLatin1String(setting.name);
        if (!parser.isSet(name))
            continue;
        if (const auto problem = setting.store(parser.value(name), settings, language))
            return refuse(optionError(language, name, *problem));
        givenNames << name;
    }

    // Then the file, for what the command line leaves open; a bad value there falls back to the default.
    QSettings file(settingsFile, QSettings::IniFormat);
    for (const QString& key : file.allKeys()) {
        const auto known = std::find_if(settingsTable().begin(), settingsTable().end(),
                                        [&](const Setting& setting) { return key == QLatin1String(setting.name); });
        if (known == settingsTable().end()) {
            request.problems << Text{"設定ファイル %1 の「%2」は知らない設定です。使いません。",
                                     "The settings file %1 has an unknown setting '%2'; it is left aside."}
                                    .in(language)
                                    .arg(settingsFile, key);
            continue;
        }
        if (givenNames.contains(key))
            continue;
        if (const auto problem = known->store(fileValue(file.value(key)), settings, language))
            request.problems << Text{"設定ファイル %1 の %2: %3。ふつうの値を使います。",
                                     "The settings file %1, %2: %3; the default is used."}
                                    .in(language)
                                    .arg(settingsFile, key, *problem);
    }
    if (parser.isSet(save) && !givenNames.isEmpty()) {
        QList<std::pair<QString, QString>> values;
        for (const QString& name : givenNames) {
            // As the player wrote it, but with the checked form of paths.
            QString value = parser.value(name).trimmed();
            if (name == QStringLiteral("voice"))
                value = settings.voice;
            else if (name == QStringLiteral("scores"))
                value = settings.scores;
            values.append({name, value});
        }
        if (!writeSettings(settingsFile, values))
            request.problems << notSaved(settingsFile, language);
    }
    return request;
}

std::optional<QString> saveSetting(const QString& settingsFile, const PlayerSettings& settings,
                                   ChangeableSetting setting, Language language)
{
    if (writeSettings(settingsFile, {fileEntry(settings, setting)}))
        return std::nullopt;
    return notSaved(settingsFile, language);
}

} // namespace mogura
