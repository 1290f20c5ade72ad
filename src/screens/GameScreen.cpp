#include "screens/GameScreen.h"

#include "screens/Look.h"
#include "speech/Speech.h"

#include <QLabel>

namespace mogura {

namespace {

LabelLook counterLook(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return {kBodyFont, 21.75, true, kScreenBackground, Qt::white, false, alignment};
}

constexpr double kCharacterPoints = 200.25;
const QString kKeysTypedName = QStringLiteral("打ったキー");
// A drill's window opens straight after the lesson's "では、10回 練習します。": its first prompt
// waits this long, so that it neither runs on from that sentence nor starts before its window and
// character are there, and the player's fingers are back on the home keys.
constexpr double kDrillFirstPromptSeconds = 1.5;

// "得   点   ；" is read "得点".
QString spokenName(const QString& caption)
{
    return QString(caption).remove(u' ').remove(u'；');
}

} // namespace

GameScreen::GameScreen(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                       RecordKeeper& records, CharacterSetKind characters, Round round)
    : Screen(QStringLiteral("メイン画面"), platform)
    , m_speech(speech)
    , m_firstPromptPause(round.drill ? kDrillFirstPromptSeconds : 0)
    , m_session(platform, speech, random, scores, records, characters, std::move(round))
{
    setObjectName(QStringLiteral("Form2"));
    buildControls(characters);
    connect(&m_session, &GameSession::characterDrawn, this, &GameScreen::showDrawn);
    connect(&m_session, &GameSession::keysTypedChanged, this, &GameScreen::showKeysTyped);
    connect(&m_session, &GameSession::correctPointsChanged, this, [this](int points) { showValue(m_correctPoints, points); });
    connect(&m_session, &GameSession::deductionAndScoreChanged, this, [this](int deduction, int score) {
        showValue(m_deduction, deduction);
        showValue(m_score, score);
    });
}

GameScreen::Counter GameScreen::makeCounter(const QString& designedName, const QString& caption,
                                            const QRect& captionTwips, const QRect& valueTwips)
{
    addCaption(captionTwips, caption, counterLook());
    Counter counter{spokenName(caption),
                    makeLabel(this, QStringLiteral("%1(0)").arg(designedName), QString(), valueTwips,
                              counterLook(Qt::AlignRight | Qt::AlignVCenter))};
    counter.value->setAccessibleName(counter.name);
    return counter;
}

void GameScreen::showValue(Counter& counter, int value)
{
    counter.value->setText(QString::number(value));
    counter.value->setAccessibleName(counter.name + u' ' + counter.value->text());
}

void GameScreen::buildControls(CharacterSetKind characters)
{
    m_characterLabel = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("A"), QRect(795, 1575, 4305, 4005),
                                 {kHeadingFont, kCharacterPoints, true, Qt::black, Qt::white, true, Qt::AlignCenter});
    m_characterLabel->setAccessibleDescription(QStringLiteral("押すキーの文字"));
    m_correctPoints = makeCounter(QStringLiteral("lbl正解数"), QStringLiteral("正解点  ；"), QRect(5910, 2055, 2115, 510),
                                  QRect(8205, 2055, 1395, 510));
    m_deduction = makeCounter(QStringLiteral("lbl減点"), QStringLiteral("減   点   ；"), QRect(5895, 3435, 2250, 495),
                              QRect(8205, 3435, 1395, 510));
    addSeparator(5910, 10545, 4620);
    m_score = makeCounter(QStringLiteral("lbl得点"), QStringLiteral("得   点   ；"), QRect(5900, 4995, 2250, 495),
                          QRect(8205, 4995, 1395, 510));
    if (characters == CharacterSetKind::Romaji) {
        m_keysTypedLabel = makeLabel(this, QStringLiteral("lbl打鍵"), QString(), QRect(795, 5760, 4305, 900),
                                     counterLook(Qt::AlignCenter));
        m_keysTypedLabel->setAccessibleName(kKeysTypedName);
    }
}

void GameScreen::showDrawn(const QString& drawn)
{
    // A syllable of two kana is drawn at half the size, so that both fit the label.
    QFont font = m_characterLabel->font();
    font.setPointSizeF(drawn.size() > 1 ? kCharacterPoints / 2 : kCharacterPoints);
    m_characterLabel->setFont(font);
    m_characterLabel->setText(drawn);
}

void GameScreen::showKeysTyped(const QString& keys)
{
    if (!m_keysTypedLabel)
        return;
    // Read whole by a screen reader, as the counters are: "打ったキー sa".
    m_keysTypedLabel->setText(keys);
    m_keysTypedLabel->setAccessibleName(keys.isEmpty() ? kKeysTypedName : kKeysTypedName + u' ' + keys);
}

void GameScreen::onLoad()
{
    m_speech.open(winId());
    m_session.applyVoices();
}

void GameScreen::onActivate()
{
    setFocus();
    m_speech.open(winId());
    // The session applies the game's voices itself, then plays; closing the window ends it at once.
    m_session.play([this] { waitForLeadIn(m_firstPromptPause); });
    if (!m_session.abandoned())
        emit finished(m_session.playedTurns());
    unload();
}

void GameScreen::onKeyPress(int code)
{
    m_session.onAnswerKey(code);
    // A key that the first prompt will judge need not wait for the screen reader any longer, nor
    // one that left a drill.
    if (m_session.holdsKeyForPrompt() || m_session.abandoned())
        endLeadIn();
}

void GameScreen::onUnload()
{
    m_session.abandon();
    m_speech.silence();
    m_speech.close();
}

} // namespace mogura
