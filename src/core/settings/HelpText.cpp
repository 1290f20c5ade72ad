/*
 * Builds the --help text in the player's language: a usage header, one row per option, the
 * settings file's place and a closing rule. The rows are the two fixed options, then
 * settingValues() in its order, then --save. Each option is indented two columns and its
 * description starts at kHelpColumn. displayWidth counts terminal columns and wrapped breaks prose
 * by that count, so Japanese and English text line up alike within kHelpWidth.
 */
#include "core/settings/HelpText.h"

#include "core/settings/SettingValues.h"

#include <vector>

namespace mogura {

namespace {

const LocalText kSaveDescription{"次回からも使う設定として、指定した値を設定ファイルに保存します。",
                            "Also save the values given as the new defaults in the settings file."};

constexpr int kHelpColumn = 30;  // where the descriptions start
constexpr int kHelpWidth = 79;   // the terminal's width, in columns

// Columns on a terminal: Japanese characters take two.
int displayWidth(const QString& text)
{
    // Counts by UTF-16 code unit: any unit at or above 0x1100 counts two, so "速さ 1.0" is 2+2+1+3 =
    // 8 columns.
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
            // Only a word's first piece gets a space before it, and only when the line already has
            // text; a Japanese word's characters join with nothing between them.
            const QString joint = (first && !line.isEmpty()) ? QStringLiteral(" ") : QString();
            first = false;
            // An empty line takes any piece, so an English word wider than the width sits alone on
            // an overlong line. With width 10, the line "abcdefgh" plus " ij" would be 11 columns,
            // so "abcdefgh" is closed and "ij" starts the next line.
            if (!line.isEmpty() && displayWidth(line + joint + piece) > width) {
                // Closing marks and the long-vowel mark never start a line.
                if (japanese && QStringLiteral("、。）」ー").contains(piece) && line.size() > 1) {
                    // The line's last character moves down with the mark, so the mark never opens
                    // a line; the size check keeps the closed line from being left empty.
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
} // namespace

QString helpText(Language language, const QString& settingsFile)
{
    const bool japanese = language == Language::Japanese;
    struct Row {
        QString option;
        QString description;
    };
    std::vector<Row> rows = {
        {QStringLiteral("-h, --help"), LocalText{"この説明を表示して終わります。", "Show this help and exit."}.in(language)},
        {QStringLiteral("-v, --version"), LocalText{"版を表示して終わります。", "Show the version and exit."}.in(language)},
    };
    // Each setting's row reads "--name VALUE", for instance "--speed FACTOR", so the table alone
    // decides which settings are listed.
    for (const SettingValue& setting : settingValues())
        rows.push_back({QStringLiteral("--%1 %2").arg(QLatin1String(setting.name), setting.valueName.in(language)),
                        setting.description.in(language)});
    rows.push_back({QStringLiteral("--save"), kSaveDescription.in(language)});

    const QString lessons = LocalText{"メイン画面の F でキーの場所のレッスンが開きます。レッスン画面でほかのキーを押すと、"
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
        // Short options are padded out to the column. An option of kHelpColumn columns or more
        // puts its description on the next line, indented. Example: "  --lead-in-seconds SECONDS"
        // is 27 columns, so 3 spaces follow it.
        text += option + (width < kHelpColumn ? QString(kHelpColumn - width, u' ') : QStringLiteral("\n") + QString(kHelpColumn, u' '));
        // Descriptions wrap to the 49 columns right of the column, and each continuation line is
        // indented to reach it.
        text += wrapped(row.description, kHelpWidth - kHelpColumn).join(u'\n' + QString(kHelpColumn, u' ')) + u'\n';
    }
    text += (japanese ? QStringLiteral("\n設定ファイル:\n  %1\n") : QStringLiteral("\nSettings file:\n  %1\n")).arg(settingsFile);
    const QString rule = LocalText{"コマンドラインの値はその回だけ使われます。設定ファイルは --save を付けたときと、"
                                   "ゲームの設定の画面（メイン画面で O）で値を変えたときだけ書き換わります。",
                              "A value on the command line holds for that run; the settings file changes only with --save, "
                              "and when a value is changed in the game's settings window (O on the main screen)."}
                             .in(language);
    return text + wrapped(rule, kHelpWidth).join(u'\n') + u'\n';
}

} // namespace mogura
