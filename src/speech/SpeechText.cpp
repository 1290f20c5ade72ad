#include "speech/SpeechText.h"

#include <QRegularExpression>

#include <utility>

namespace mogura {

namespace {

// Words the dictionary reads other than the game means them.
const std::pair<QString, QString> kReadingFixes[] = {
    {QStringLiteral("燕"), QStringLiteral("ツバメ")},    // not the old reading ツバクラ
    {QStringLiteral("＋"), QStringLiteral("プラス")},    // not タス
};

bool isSentenceEnd(QChar c)
{
    return c == u'。' || c == u'！' || c == u'？' || c == u'!' || c == u'?';
}

bool isBlank(QChar c)
{
    return c.isSpace() || c == u'\u3000';
}

// A piece made only of blanks and punctuation makes the synthesizer fail ("。" alone, "ー").
bool hasSomethingToSay(const QString& piece)
{
    for (QChar c : piece) {
        const bool lengthMarkOnly = c == u'ー' || c == u'ｰ';  // lengthens a sound, says none
        if (c.isLetterOrNumber() && !lengthMarkOnly)
            return true;
    }
    return false;
}

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Sentences with their closing marks; line breaks end a sentence too.
QStringList sentencesOf(const QString& text)
{
    QStringList sentences;
    QString current;
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            sentences.append(current);
            current.clear();
            continue;
        }
        current.append(c);
        if (isSentenceEnd(c)) {
            sentences.append(current);
            current.clear();
        }
    }
    sentences.append(current);
    return sentences;
}

// Cuts a sentence that is too long for the synthesizer after a comma or blank, or anywhere at worst.
QStringList fittedToByteLimit(const QString& sentence)
{
    QStringList parts;
    QString rest = sentence;
    while (rest.toUtf8().size() > kMaxPieceBytes) {
        qsizetype cut = 0;
        qsizetype bytes = 0;
        qsizetype lastGoodCut = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            bytes += QString(rest[i]).toUtf8().size();
            if (bytes > kMaxPieceBytes)
                break;
            cut = i + 1;
            if (rest[i] == u'、' || rest[i] == u',' || isBlank(rest[i]))
                lastGoodCut = i + 1;
        }
        if (lastGoodCut > 0)
            cut = lastGoodCut;
        if (cut > 0 && rest[cut - 1].isHighSurrogate())
            --cut;
        parts.append(rest.left(cut));
        rest = rest.mid(cut);
    }
    parts.append(rest);
    return parts;
}

QString withReadingFixes(QString piece)
{
    for (const auto& [written, said] : kReadingFixes)
        piece.replace(written, said);
    return piece;
}

} // namespace

QStringList synthesisPieces(const QString& text)
{
    QStringList pieces;
    for (const QString& sentence : sentencesOf(text)) {
        for (const QString& part : fittedToByteLimit(sentence)) {
            QString piece = trimmedBlanks(part);
            if (!hasSomethingToSay(piece))
                continue;
            if (!isSentenceEnd(piece.back()))
                piece.append(u'。');
            pieces.append(withReadingFixes(piece));
        }
    }
    return pieces;
}

} // namespace mogura
