/*
 * Builds the Japanese texts the game speaks: the menu with the high-score table read rank by rank,
 * the result of a game, the help, and a list of the fixed phrases. Each text is joined from
 * constant pieces and, for the table, from the row texts. resultSentences lists every result
 * sentence over a range of scores.
 */
#include "core/Phrases.h"

#include "core/CharacterSets.h"

namespace mogura::phrases {

namespace {

// Characters first..last (1-based) of text, as far as the text goes.
QString characters(const QString& text, int first, int last)
{
    // A 1-based range taken with mid: characters(" 9:05:03", 4, 5) is mid(3, 2) = "05". Past the
    // text's end mid gives what is left, so an empty time " -" gives " -", "" and "".
    return text.mid(first - 1, last - first + 1);
}

QString spokenRow(const QString& rankCaption, const ScoreRow& row)
{
    // The time is read from fixed character positions: " 9:05:03" gives " 9", "05" and "03".
    return rankCaption + QStringLiteral("。 ") + row.score + QStringLiteral("点。") + row.date + QStringLiteral("。 ")
           + characters(row.time, 1, 2) + QStringLiteral("時 ") + characters(row.time, 4, 5) + QStringLiteral("分 ")
           + characters(row.time, 7, 8) + QStringLiteral("秒。 ");
}

} // namespace

const QStringList& menuIntroLines()
{
    static const QStringList lines = {
        QStringLiteral("音声 モグラ叩き ゲームです。"),
        QStringLiteral("ゲームの説明は、Ｈ。"),
        QStringLiteral("ゲームの開始は、スペース。"),
        QStringLiteral("ゲームの終了は、Ｅ。"),
        QStringLiteral("ハイスコアのクリアは、Ｃ。。"),
        QStringLiteral("ハイスコアを読み上げます。"),
    };
    return lines;
}

const QStringList& rankCaptions()
{
    // Ten captions, one per shown rank. Their count bounds both the spoken table and the ranks
    // resultSentences covers, so hidden row 10 is never read out.
    static const QStringList captions = {
        QStringLiteral("  １位 ；"), QStringLiteral("  ２位 ；"), QStringLiteral("  ３位 ；"),
        QStringLiteral("  ４位 ；"), QStringLiteral("  ５位 ；"), QStringLiteral("  ６位 ；"),
        QStringLiteral("  ７位 ；"), QStringLiteral("  ８位 ；"), QStringLiteral("  ９位 ；"),
        QStringLiteral("１０位 ；"),
    };
    return captions;
}

QString menuAnnouncement(const ScoreRows& rows)
{
    QString text = menuIntroLines().join(QString());
    // An empty first row means an empty table: the intro is followed by kEmptyTable alone, with no
    // rows.
    if (rows[0].score == kEmptyMark)
        return text + kEmptyTable;
    for (int i = 0; i < rankCaptions().size(); ++i) {
        // Filled rows come first, so reading stops at the first empty one and kEndOfData follows
        // the last filled row. A full table of ten rows ends without kEndOfData.
        if (rows[i].score == kEmptyMark) {
            text += kEndOfData;
            break;
        }
        text += spokenRow(rankCaptions()[i], rows[i]);
    }
    return text;
}

QString resultSentence(int score, std::optional<int> rank, bool saved)
{
    QString sentence;
    if (score < 0) {
        // The negation is done in qint64, so even the lowest int is spoken without overflow. For
        // example, -7 gives "マイナス7点".
        sentence = QStringLiteral("得点は、マイナス") + QString::number(-static_cast<qint64>(score))
                   + QStringLiteral("点です。") + QStringLiteral("論外です。 無視します。");
    } else {
        sentence = QStringLiteral("得点は、") + QString::number(score) + QStringLiteral("点です。");
    }
    if (rank) {
        sentence += QStringLiteral("ハイスコアが、出ました。") + QStringLiteral("第") + QString::number(*rank)
                    + QStringLiteral("いの 成績です。");
    }
    // Announcing a rank that could not be kept would report a failure as success.
    if (!saved)
        sentence += kSaveFailed;
    return sentence;
}

QStringList resultSentences(int lowest, int highest)
{
    QStringList sentences;
    // Each score gives 2 saved states × (1 unranked + 10 ranked) = 22 sentences. For example,
    // lowest 0 and highest 1 give 44 sentences, and lowest above highest gives none.
    for (int score = lowest; score <= highest; ++score) {
        for (const bool saved : {true, false}) {
            sentences.append(resultSentence(score, std::nullopt, saved));
            for (int rank = 1; rank <= rankCaptions().size(); ++rank)
                sentences.append(resultSentence(score, rank, saved));
        }
    }
    return sentences;
}

const std::array<QString, 12>& helpLines()
{
    static const std::array<QString, 12> lines = {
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
    return lines;
}

QString helpSpeech()
{
    QString speech;
    // Lines are joined with no separator; only the spaces written inside each line stay.
    for (const QString& line : helpLines())
        speech += line;
    return speech;
}

QStringList fixedPhrasesInOrderOfUse()
{
    // The first phrase is the menu as menuAnnouncement speaks it for an empty table.
    QStringList phrases = {menuIntroLines().join(QString()) + kEmptyTable,
                           kEndOfData,
                           kGameStart,
                           kToKanaShort,
                           kToAlphabetShort,
                           kToKanaLong,
                           kToAlphabetLong};
    // mid(1) drops entry 0 of each prompt list, since a game draws prompt indices starting at 1.
    phrases << alphabetSet().prompts.mid(1) << kRight << kWrong << kanaSet().prompts.mid(1);
    phrases << helpSpeech() << kClearing << kGoodbye;
    return phrases;
}

} // namespace mogura::phrases
