// What the synthesizer is given, and the code page 932 boundary of the engines.
#include "speech/Cp932.h"
#include "speech/SpeechText.h"
#include "speech/GameTexts.h"

#include <gtest/gtest.h>

using namespace mogura;
using namespace mogura::testing;

TEST(SynthesisPieces, CutsTrimsAndClosesSentencesWithoutChangingWhatIsSaid)
{
    const struct {
        const char* text;
        QStringList pieces;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"。", {}},
        {"ー", {}},
        {"平和の ヘ", {"平和の ヘ。"}},  // a closing stop makes ヘ a kana, not the particle エ
        {"アメリカ Ａ。", {"アメリカ Ａ。"}},
        {"まる", {"まる。"}},
        {"ハイスコアのクリアは、Ｃ。。ハイスコアを読み上げます。",
         {"ハイスコアのクリアは、Ｃ。", "ハイスコアを読み上げます。"}},
        {"  １位 ；。 85点。2001年5月12日。 15時 44分 47秒。 ",
         {"１位 ；。", "85点。", "2001年5月12日。", "15時 44分 47秒。"}},
        {"                        メイン画面に戻ります。", {"メイン画面に戻ります。"}},
        {"一行目\r\n二行目", {"一行目。", "二行目。"}},
        {"本当？ はい！", {"本当？", "はい！"}},
        {"燕の つ", {"ツバメの つ。"}},
        {"コントロール＋キャプスで、", {"コントロールプラスキャプスで、。"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(synthesisPieces(QString::fromUtf8(c.text)), c.pieces) << c.text;
}

TEST(SynthesisPieces, LongSentencesAreCutUnderTheSynthesizersLimitAndLoseNothing)
{
    QString commas;
    for (int i = 0; i < 60; ++i)
        commas += QStringLiteral("ハイスコアを読み上げます、");
    const QString unbroken(400, QChar(u'あ'));
    for (const QString& text : {commas, unbroken, menuWithTenRows()}) {
        const QStringList pieces = synthesisPieces(text);
        QString joined;
        for (const QString& piece : pieces) {
            EXPECT_LE(piece.toUtf8().size(), kMaxPieceBytes + 3);  // plus the closing "。"
            joined += piece;
        }
        QString expected = text;
        expected.remove(u' ').remove(u'。');
        joined.remove(u' ').remove(u'。');
        EXPECT_EQ(joined, expected);
    }
    EXPECT_GT(synthesisPieces(commas).size(), 1);
    // A comma is the preferred place for a cut.
    EXPECT_TRUE(synthesisPieces(commas).first().endsWith(QStringLiteral("、。")));
}

TEST(Cp932, EveryTextTheGameSpeaksRoundTrips)
{
    QStringList texts = allPrompts() + fixedSentences();
    texts << menuWithTenRows() << QStringLiteral("｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ");
    ASSERT_EQ(allPrompts().size(), 74);
    for (const QString& text : texts) {
        const std::optional<QByteArray> bytes = toCp932(text);
        ASSERT_TRUE(bytes) << qPrintable(cp932Error());
        EXPECT_FALSE(bytes->contains('?')) << qPrintable(text);
        EXPECT_EQ(fromCp932(*bytes), text) << qPrintable(text);
    }
}

TEST(Cp932, HalfWidthKatakanaAreSingleBytesA1ToDF)
{
    for (int byte = 0xA1; byte <= 0xDF; ++byte) {
        const QString sign(QChar(char16_t(0xFF61 + byte - 0xA1)));
        EXPECT_EQ(toCp932(sign), QByteArray(1, char(byte))) << byte;
        EXPECT_EQ(fromCp932(QByteArray(1, char(byte))), sign) << byte;
    }
    // Characters that strict Shift_JIS gets wrong.
    EXPECT_EQ(toCp932(QStringLiteral("\\～")), QByteArray("\x5C\x81\x60"));
    EXPECT_EQ(fromCp932(QByteArray("\x81")), std::nullopt);  // a lead byte alone
}
