#pragma once

// Every fixed text the game speaks, and menus built as the main screen builds them.

#include "core/game/CharacterSets.h"
#include "core/record/RecordReport.h"
#include "core/texts/Phrases.h"

#include <QString>
#include <QStringList>

namespace mogura::testing {

inline QStringList allPrompts()
{
    QStringList prompts;
    for (const CharacterSet* set : {&alphabetSet(), &kanaSet()}) {
        for (int i = 1; i <= set->size; ++i)
            prompts.append(set->prompts[i]);
    }
    return prompts;
}

// The fourteen lines of the help, as shown and as spoken (the last begins with 24 spaces).
inline QStringList helpLines()
{
    return {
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
        QStringLiteral("Ｓで、苦手な文字を 練習できます。"),
        QStringLiteral("Ｆで、キーの場所を 覚えるレッスンが できます。"),
        QStringLiteral("Ｏで、読み上げの速さや 音量を 変えられます。"),
        QStringLiteral("ゼロのキーで、ローマ字にも 切り替えられます。聞こえた ひらがなを ローマ字で 打ちます。"),
        QStringLiteral("                        メイン画面に戻ります。"),
    };
}

inline QStringList fixedSentences()
{
    return helpLines() + QStringList{
        QStringLiteral("まる"), QStringLiteral("ばつ"), QStringLiteral("ゲーム、スタート"),
        QStringLiteral("アルファベットに切り替えました。かなキー入力モードを解除してください。"),
        QStringLiteral("アルファベットに切り替えました。"),
        QStringLiteral("かなキーに切り替えました。かなキー入力モードをオンにしてください。"),
        QStringLiteral("かなキーに切り替えました。"),
        QStringLiteral("音声 モグラ叩き ゲームです。"), QStringLiteral("ゲームの説明は、Ｈ。"),
        QStringLiteral("ゲームの開始は、スペース。"), QStringLiteral("ゲームの終了は、Ｅ。"),
        QStringLiteral("ハイスコアのクリアは、Ｃ。。"), QStringLiteral("成績と 練習は、Ｓ。"),
        QStringLiteral("キーの 場所の レッスンは、Ｆ。"), QStringLiteral("設定は、Ｏ。"),
        QStringLiteral("ハイスコアを読み上げます。"),
        QStringLiteral("未だ、データは、ありません。"), QStringLiteral("以下は、データがありません。"),
        QStringLiteral("ハイスコアをクリアします。"), QStringLiteral("さようなら"),
        QStringLiteral("得点は、85点です。ハイスコアが、出ました。第3いの 成績です。"),
        QStringLiteral("得点は、マイナス6点です。論外です。 無視します。"),
    };
}

// The whole help, read in one utterance.
inline QString helpSpeech()
{
    return helpLines().join(QString());
}

inline QString menuIntro()
{
    return QStringLiteral("音声 モグラ叩き ゲームです。ゲームの説明は、Ｈ。ゲームの開始は、スペース。"
                          "ゲームの終了は、Ｅ。ハイスコアのクリアは、Ｃ。。成績と 練習は、Ｓ。キーの 場所の レッスンは、Ｆ。"
                          "設定は、Ｏ。ハイスコアを読み上げます。");
}

// The main menu with all ten rows of the high-score table filled.
inline QString menuWithTenRows()
{
    static const char16_t* const ranks[] = {u"  １位 ；", u"  ２位 ；", u"  ３位 ；", u"  ４位 ；", u"  ５位 ；",
                                            u"  ６位 ；", u"  ７位 ；", u"  ８位 ；", u"  ９位 ；", u"１０位 ；"};
    QString menu = menuIntro();
    for (int i = 0; i < 10; ++i) {
        menu += QString::fromUtf16(ranks[i]) + QStringLiteral("。 ") + QString::number(85 - 3 * i) +
                QStringLiteral("点。2001年5月1%1日。 1%2時 44分 47秒。 ").arg(i).arg(i % 10);
    }
    return menu;
}

// The longest report: five weak characters with their figures, the fastest three and the progress,
// as the report screen says it (its lines one after another).
inline QString fullReport()
{
    ReportFigures figures;
    figures.games = 24;
    for (const char* weak : {"V", "Z", "Q", "X", "J"})
        figures.weakest.push_back({QString::fromLatin1(weak), 10, 4, 2.4, QStringLiteral("B")});
    for (const char* fast : {"A", "S", "D"})
        figures.fastest.push_back({QString::fromLatin1(fast), 10, 10, 0.8, {}});
    figures.progress = Progress::Faster;
    figures.recentGamesSeconds = 1.6;
    return phrases::reportLines(figures).join(QString());
}

} // namespace mogura::testing
