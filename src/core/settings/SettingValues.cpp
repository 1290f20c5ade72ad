/*
 * Holds the table of player settings that the command line and the settings file accept. Each
 * entry has its option name, a value name and description for --help, and a function that stores a
 * text value. On success a store function writes one field of PlayerSettings and returns nullopt.
 * Otherwise it leaves the settings as they were and returns a message in the player's language
 * that quotes the value as given. Path settings also turn a leading ':' into a file in the working
 * folder and refuse names that could not be decoded.
 */
#include "core/settings/SettingValues.h"

#include "core/scores/HighScores.h"
#include "speech/SpeechService.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace mogura {

namespace {

std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);  // C locale: "1.5", never "1,5"
    // Non-finite results are refused, so each caller compares a real number against its range.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The place a path names on disk. Qt takes a leading ':' for one of its resources: such a path is
// the file of that name in the working folder.
QString placeOnDisk(const QString& path)
{
    // Example: ":voices/a.htsvoice" becomes the working folder followed by "/:voices/a.htsvoice".
    return path.startsWith(u':') ? QDir::currentPath() + u'/' + path : path;
}

// Bytes that are not valid in the file system's encoding were decoded into replacement characters,
// which name another place than the one given.
std::optional<QString> undecodablePath(const QString& value, Language language)
{
    if (!value.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return LocalText{"「%1」は、ファイルの名前の文字コードとして正しくありません",
                     "'%1' is not a valid name in the file system's encoding"}
        .in(language).arg(value);
}

// Where the high-score file goes when a path is given: a folder means data2.txt in it.
QString scoreFilePath(const QString& path)
{
    // An existing folder gets data2.txt inside it. Any other path, existing or not, is taken as
    // the file itself, made absolute against the working folder.
    const QFileInfo info(QDir::cleanPath(placeOnDisk(path)));
    if (info.isDir())
        return QDir(info.absoluteFilePath()).filePath(QStringLiteral("data2.txt"));
    return info.absoluteFilePath();
}

// Missing folders are made; then a new file must be possible there, as an atomic save needs.
bool canWriteIn(const QString& folder)
{
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made or
    // written to fails. Folders made here stay even when the check after them fails.
    return QDir().mkpath(folder) && canCreateFilesIn(folder);
}

std::optional<QString> storeSpeed(const QString& value, PlayerSettings& settings, Language language)
{
    const auto speed = number(value);
    // The range is inclusive at both ends: 0.5 and 2.0 are accepted, 2.01 is not.
    if (!speed || *speed < PlayerSettings::kSlowest || *speed > PlayerSettings::kFastest)
        return LocalText{"「%1」は速さになりません。0.5 から 2.0 までの数を指定してください（例: 1.5）",
                         "'%1' is not a speed: give a number from 0.5 to 2.0 (for example 1.5)"}
            .in(language).arg(value);
    settings.speed = *speed;
    return std::nullopt;
}

std::optional<QString> storeVolume(const QString& value, PlayerSettings& settings, Language language)
{
    bool ok = false;
    // toInt refuses a fraction such as "50.5" instead of rounding it.
    const int volume = value.trimmed().toInt(&ok);
    if (!ok || volume < 0 || volume > 100)
        return LocalText{"「%1」は音量になりません。0 から 100 までの整数を指定してください",
                         "'%1' is not a volume: give a whole number from 0 to 100"}
            .in(language).arg(value);
    // Below the quietest step the game would be silent: it speaks at that step instead.
    settings.volume = std::max(volume, kQuietestVolumePercent);
    return std::nullopt;
}

std::optional<QString> storeVoice(const QString& value, PlayerSettings& settings, Language language)
{
    // The encoding check comes first, so a garbled name is reported as such and not as a missing
    // file.
    if (const auto undecodable = undecodablePath(value, language))
        return undecodable;
    const QFileInfo file(placeOnDisk(value));
    if (value.isEmpty() || !file.isFile() || !file.isReadable())
        return LocalText{"音声ファイル「%1」が見つからないか、読めません", "the voice file '%1' does not exist or cannot be read"}
            .in(language).arg(value);
    // The voice is stored as an absolute path, the form findVoiceFiles gives, so LiveSettings
    // finds it among the offered voices by plain comparison.
    settings.voice = file.absoluteFilePath();
    return std::nullopt;
}

std::optional<QString> storeLeadIn(const QString& value, PlayerSettings& settings, Language language)
{
    // Case and surrounding spaces are ignored, so " AUTO " is Auto; the message still quotes the
    // value as it was given.
    const QString choice = value.trimmed().toLower();
    if (choice == QStringLiteral("auto"))
        settings.leadIn = LeadIn::Auto;
    else if (choice == QStringLiteral("on"))
        settings.leadIn = LeadIn::On;
    else if (choice == QStringLiteral("off"))
        settings.leadIn = LeadIn::Off;
    else
        return LocalText{"「%1」は使えません。auto、on、off のどれかを指定してください", "'%1' is not one of auto, on and off"}
            .in(language).arg(value);
    return std::nullopt;
}

std::optional<QString> storeLeadInSeconds(const QString& value, PlayerSettings& settings, Language language)
{
    const auto seconds = number(value);
    if (!seconds || *seconds < 0 || *seconds > PlayerSettings::kLongestLeadInSeconds)
        return LocalText{"「%1」は秒数になりません。0 から 5 までの数を指定してください",
                         "'%1' is not a number of seconds from 0 to 5"}
            .in(language).arg(value);
    settings.leadInSeconds = *seconds;
    return std::nullopt;
}

std::optional<QString> storeScores(const QString& value, PlayerSettings& settings, Language language)
{
    // A value of only spaces is refused before the encoding check and before any folder is made.
    if (value.trimmed().isEmpty())
        return LocalText{"ハイスコアのファイルの場所が空です", "the place of the high-score file is empty"}.in(language);
    if (const auto undecodable = undecodablePath(value, language))
        return undecodable;
    const QString path = scoreFilePath(value);
    const QString folder = QFileInfo(path).absolutePath();
    // Missing folders are made here even for a value used only for this run. It is the folder of
    // the resolved file that must be writable, not the file itself.
    if (!canWriteIn(folder))
        return LocalText{"フォルダー「%1」は作ることも書き込むこともできません", "the folder '%1' can neither be created nor written to"}
            .in(language).arg(folder);
    // The stored path is the resolved absolute file, never the folder that was given.
    settings.scores = path;
    return std::nullopt;
}

std::optional<QString> storeSpelling(const QString& value, PlayerSettings& settings, Language language)
{
    const QString choice = value.trimmed().toLower();
    for (const SpellingStyle style : {SpellingStyle::Hepburn, SpellingStyle::Kunrei}) {
        // Comparing with spellingName keeps the accepted words the same as the ones the settings
        // file writes.
        if (choice == spellingName(style)) {
            settings.spelling = style;
            return std::nullopt;
        }
    }
    return LocalText{"「%1」は使えません。hepburn か kunrei を指定してください", "'%1' is not one of hepburn and kunrei"}
        .in(language).arg(value);
}

std::optional<QString> storeStatistics(const QString& value, PlayerSettings& settings, Language language)
{
    const QString choice = value.trimmed().toLower();
    // Only on and off are accepted, in any case; words such as yes or true are refused.
    if (choice == QStringLiteral("on"))
        settings.statistics = true;
    else if (choice == QStringLiteral("off"))
        settings.statistics = false;
    else
        return LocalText{"「%1」は使えません。on か off を指定してください", "'%1' is not one of on and off"}
            .in(language).arg(value);
    return std::nullopt;
}

} // namespace

const std::vector<SettingValue>& settingValues()
{
    // The table is built once, on the first call, and shared by every caller; its order is the
    // order of the options in --help.
    static const std::vector<SettingValue> table = {
        {"speed", {"倍率", "FACTOR"},
         {"読み上げの速さ。0.5〜2.0、ふつうは 1.0（2.0 で倍の速さ）。",
          "How fast the game speaks, 0.5 to 2.0; normally 1.0 (2.0 is twice as fast)."},
         storeSpeed},
        {"volume", {"パーセント", "PERCENT"},
         {"読み上げの音量。10〜100（それより小さい値は 10）、ふつうは 100。",
          "How loud the game speaks, 10 to 100 (less is taken as 10); normally 100."}, storeVolume},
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
         {"その待ち時間。0〜5、ふつうは 3.5。", "How long that wait is, 0 to 5; normally 3.5."}, storeLeadInSeconds},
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
        {"spelling", {"hepburn|kunrei", "hepburn|kunrei"},
         {"ローマ字で教えて言うつづり。hepburn はヘボン式（shi、tsu、cha）、kunrei は訓令式（si、tu、tya）。"
          "どちらのつづりで打っても正解です。ふつうは hepburn。",
          "The romaji spelling the game teaches and says: hepburn (shi, tsu, cha) or kunrei (si, tu, tya). "
          "Either is right when typed; normally hepburn."},
         storeSpelling},
    };
    return table;
}

} // namespace mogura
