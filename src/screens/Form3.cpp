/*
 * Shows the game's rules in a label and reads them aloud in voice 1, then closes itself when the
 * speech ends or a minute, scaled by SpeechTimeScale, has passed. Each activation rebuilds both
 * texts from the same twelve lines: the display text adds the line breaks counted in kBreaksAfter,
 * and the spoken text joins the lines with no breaks. A space key or a click on the ＯＫ label calls
 * unload, and onUnload then stops and closes the speech.
 */
#include "screens/Form3.h"

#include "app/KeyCode.h"
#include "app/Look.h"
#include "speech/Module1.h"

#include <QLabel>

namespace mogura {

using namespace Module1;

namespace {

// Scaled by SpeechTimeScale(): at a scale of 2 the wait may last 120 seconds.
constexpr double kLongestReadingSeconds = 60;
const QString kLineBreak = QStringLiteral("\r\n");

const std::array<QString, 12> kHelpLines = {
    QStringLiteral("ゲームの説明をします。 ＯＫは、スペース。"),
    QStringLiteral("かな文字と アルファベットの切り替えは、ゼロのキーで 行えます。"),
    QStringLiteral("かなに切り替えた時は、カナキー 又は コントロール＋キャプスで、"),
    QStringLiteral("キー入力モードを切り替えて下さい。"),
    QStringLiteral("このゲームは、パソコンが読み上げる文字に対応した"),
    QStringLiteral("キーボードのキーをたたき、その正確度をもって 点数を争う"),
    QStringLiteral("音声対応版のもぐらたたきゲームです。"),
    QStringLiteral("発声からキー押しまでの時間に応じて、減点されますので、"),
    QStringLiteral("出来るだけ早く、キーを押して下さい。"),
    QStringLiteral("１秒ごとに マイナス１点、押し間違い１個ごとに マイナス２点。"),
    QStringLiteral("また、上位得点は、ハイスコアとして自動的に登録します。"),
    QStringLiteral("                        メイン画面に戻ります。"),
};
// How many line breaks follow each line on the screen.
constexpr std::array<int, 12> kBreaksAfter = {2, 1, 1, 2, 1, 1, 2, 1, 2, 1, 2, 0};

} // namespace

Form3::Form3()
    : Screen(QStringLiteral("ヘルプ"))
{
    setObjectName(QStringLiteral("Form3"));
    lbl説明 = makeLabel(this, QStringLiteral("lbl説明"), QString(), QRect(435, 195, 10005, 6105),
                        {kBodyFont, 18, false, kScreenBackground, Qt::white, false, Qt::AlignLeft | Qt::AlignTop});
    lbl説明->setWordWrap(true);
    Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("ＯＫ"), QRect(4590, 6525, 1890, 1005),
                       {kBodyFont, 48, false, Qt::black, Qt::white, false, Qt::AlignCenter});
    onClick(Label1, [this] { unload(); });
}

void Form3::fillHelpLines()
{
    HelpLines = kHelpLines;
    // HelpBreaks and kBreaksAfter both hold twelve entries; a count of 2 gives "\r\n\r\n", and 0
    // gives an empty string.
    for (size_t i = 0; i < HelpBreaks.size(); ++i)
        HelpBreaks[i] = kLineBreak.repeated(kBreaksAfter[i]);
}

QString Form3::spokenHelp()
{
    QString speech;
    for (const QString& line : kHelpLines)
        speech += line;
    return speech;
}

void Form3::onActivate()
{
    // Cleared first so that a second activation does not append to the texts of the first.
    Announcement.clear();
    HelpSpeech.clear();
    fillHelpLines();
    for (size_t i = 0; i < HelpLines.size(); ++i) {
        Announcement += HelpLines[i] + HelpBreaks[i];
        HelpSpeech += HelpLines[i];
    }
    // A label breaks lines at LF; the CR of each break would otherwise show as a stray glyph.
    lbl説明->setText(QString(Announcement).remove(QLatin1Char('\r')));

    OpenSpeech(winId());
    ApplyVoice(1, 80, 170);
    // Anything still sounding is cut off before the help starts.
    StopSpeech();
    Speak(1, HelpSpeech);
    waitForEndOfSpeech();
    unload();
}

void Form3::waitForEndOfSpeech()
{
    WaitStart = Clock();
    Deadline = WaitStart + kLongestReadingSeconds * SpeechTimeScale();
    // The status is read only after each pump. Closing the screen early ends the wait at once.
    while (Deadline >= Clock() && !isClosing()) {
        PumpEvents();
        // Any status other than 1 ends the wait.
        if (SpeechStatus() != 1)
            break;
    }
}

void Form3::onKeyPress(int code)
{
    if (characterOf(code) == QStringLiteral(" "))
        unload();
}

void Form3::onUnload()
{
    StopSpeech();
    CloseSpeech();
}

} // namespace mogura
