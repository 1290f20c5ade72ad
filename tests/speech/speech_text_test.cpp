// What the synthesizer is given, and the code page 932 boundary of the engines.
#include "platform/Cp932.h"
#include "speech/SpeechText.h"
#include "speech/GameTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mogura;
using namespace mogura::testing;

// Empty, blank, lone 。 or lone ー give no pieces; a piece ends at 。, ？, ！ or a line break, gets a
// closing 。 if it has none, and loses its outer spaces and doubled stops. Some words are replaced
// by their reading (燕 → ツバメ, ＋ → プラス).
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
    // Each comma phrase is 13 characters, which is 39 UTF-8 bytes, so 60 of them make 2340 bytes;
    // 400 あ make 1200 bytes.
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
        // Spaces and 。 are removed from both sides, since the pieces add and drop only those;
        // everything else must match in order.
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
    // Pinning the prompt count at 74 means a prompt added to or removed from the list makes this
    // test fail until the count is changed.
    QStringList texts = allPrompts() + fixedSentences();
    texts << menuWithTenRows() << QStringLiteral("｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ");
    ASSERT_EQ(allPrompts().size(), 74);
    for (const QString& text : texts) {
        const std::optional<QByteArray> bytes = toCp932(text);
        ASSERT_TRUE(bytes) << qPrintable(cp932Error());
        // A '?' in the bytes would mean a character was replaced rather than converted.
        EXPECT_FALSE(bytes->contains('?')) << qPrintable(text);
        EXPECT_EQ(fromCp932(*bytes), text) << qPrintable(text);
    }
}

TEST(Cp932, HalfWidthKatakanaAreSingleBytesA1ToDF)
{
    for (int byte = 0xA1; byte <= 0xDF; ++byte) {
        // Byte 0xA1 maps to U+FF61 and 0xDF to U+FF9F: 63 signs, each checked both ways.
        const QString sign(QChar(char16_t(0xFF61 + byte - 0xA1)));
        EXPECT_EQ(toCp932(sign), QByteArray(1, char(byte))) << byte;
        EXPECT_EQ(fromCp932(QByteArray(1, char(byte))), sign) << byte;
    }
    // Characters that strict Shift_JIS gets wrong.
    EXPECT_EQ(toCp932(QStringLiteral("\\～")), QByteArray("\x5C\x81\x60"));
    EXPECT_EQ(fromCp932(QByteArray("\x81")), std::nullopt);  // a lead byte alone
}

namespace {

// Where glibc keeps its converter modules (/usr/lib/<triplet>/gconv on Debian).
QString converterModules()
{
    // Takes the first folder under /usr/lib that holds gconv/gconv-modules, or an empty string if
    // none does.
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString& folder : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString gconv = lib.filePath(folder + QStringLiteral("/gconv"));
        if (QFileInfo::exists(gconv + QStringLiteral("/gconv-modules")))
            return gconv;
    }
    return QString();
}

} // namespace

TEST(Cp932, WithoutItsConverterASaveRefusesAndSpeechSaysOnStderrWhatFailed)
{
    const QString modules = converterModules();
    ASSERT_FALSE(modules.isEmpty()) << "glibc's converter modules (/usr/lib/*/gconv/gconv-modules) are not there";
    QTemporaryDir dir;
    // The probe runs in a private mount namespace where an empty folder hides the modules.
    QProcess probe;
    // In the sh script, $0 is "sh", $1 is the modules folder and $2 and $3 are the probe and the
    // temporary folder; after tmpfs is mounted over $1, shift leaves only the probe and its folder
    // for exec.
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs none \"$1\" && shift && exec \"$@\""), QStringLiteral("sh"), modules,
                 QStringLiteral(CONVERTER_FAILURE_PROBE), dir.path()});
    // Gives the probe up to 60 s to finish.
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    // "started" shows that the probe itself ran, so a later failure is about the conversion and
    // not about the sandbox.
    ASSERT_TRUE(out.startsWith(QStringLiteral("started")))
        << "the probe could not run without the converter (it needs unshare -rm and a tmpfs mount): "
        << err.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("toCp932: failed: iconv_open from UTF-32"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("save: refused; file unchanged; error: the table cannot be converted to "
                                            "code page 932 (iconv_open")))
        << out.toStdString();
    // The engine is only told to stop: nothing is said instead of the text.
    EXPECT_TRUE(out.contains(QStringLiteral("speech engine got: ''"))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("cannot speak \"まる\": the code page 932 conversion failed (iconv_open")))
        << err.toStdString();
}
