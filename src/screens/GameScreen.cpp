#include "screens/GameScreen.h"

#include "screens/KeyCode.h"
#include "screens/Look.h"
#include "speech/Speech.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

namespace mogura {

namespace {

LabelLook counterLook(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    return {kBodyFont, 21.75, true, kScreenBackground, Qt::white, false, alignment};
}

} // namespace

// --- The hidden text box -------------------------------------------------------------------------

void AnswerBox::keyPressEvent(QKeyEvent* event)
{
    // Every key is the game's; nothing is typed into the box itself.
    forwardKey(event, [this](int code) { emit keyPressed(code); });
    event->accept();
}

void AnswerBox::inputMethodEvent(QInputMethodEvent* event)
{
    forwardCommittedText(event, [this](int code) { emit keyPressed(code); });
}

// --- The game screen -----------------------------------------------------------------------------

GameScreen::GameScreen(Platform& platform, Speech& speech, RandomSource& random, HighScoreTable& scores,
                       CharacterSetKind characters)
    : Screen(QStringLiteral("メイン画面"), platform)
    , m_speech(speech)
    , m_session(platform, speech, random, scores, characters)
{
    setObjectName(QStringLiteral("Form2"));
    buildControls();
    connect(&m_session, &GameSession::characterDrawn, m_characterLabel, &QLabel::setText);
    connect(&m_session, &GameSession::correctPointsChanged, this,
            [this](int points) { m_correctPointsValue->setText(QString::number(points)); });
    connect(&m_session, &GameSession::deductionAndScoreChanged, this, [this](int deduction, int score) {
        m_deductionValue->setText(QString::number(deduction));
        m_scoreValue->setText(QString::number(score));
    });
}

void GameScreen::buildControls()
{
    m_characterLabel = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("A"), QRect(795, 1575, 4305, 4005),
                                 {kHeadingFont, 200.25, true, Qt::black, Qt::white, true, Qt::AlignCenter});
    m_correctPointsCaption = makeLabel(this, QStringLiteral("lbl正解数3(0)"), QStringLiteral("正解点  ；"),
                                       QRect(5910, 2055, 2115, 510), counterLook());
    m_correctPointsValue = makeLabel(this, QStringLiteral("lbl正解数(0)"), QString(), QRect(8205, 2055, 1395, 510),
                                     counterLook(Qt::AlignRight | Qt::AlignVCenter));
    m_deductionCaption = makeLabel(this, QStringLiteral("lbl減点3(0)"), QStringLiteral("減   点   ；"),
                                   QRect(5895, 3435, 2250, 495), counterLook());
    m_deductionValue = makeLabel(this, QStringLiteral("lbl減点(0)"), QString(), QRect(8205, 3435, 1395, 510),
                                 counterLook(Qt::AlignRight | Qt::AlignVCenter));
    m_separator = makeLine(this, QStringLiteral("Line1"), 5910, 10545, 4620);
    m_scoreCaption = makeLabel(this, QStringLiteral("lbl得点3(0)"), QStringLiteral("得   点   ；"),
                               QRect(5900, 4995, 2250, 495), counterLook());
    m_scoreValue = makeLabel(this, QStringLiteral("lbl得点(0)"), QString(), QRect(8205, 4995, 1395, 510),
                             counterLook(Qt::AlignRight | Qt::AlignVCenter));
    // Below the visible part of the window: the only control that takes the keyboard focus.
    m_answerBox = new AnswerBox(this);
    m_answerBox->setObjectName(QStringLiteral("Text1"));
    m_answerBox->setGeometry(twipsRect(1200, 7920, 1215, 615));
    setFocusProxy(m_answerBox);
    connect(m_answerBox, &AnswerBox::keyPressed, &m_session, &GameSession::onAnswerKey);
}

void GameScreen::onLoad()
{
    m_speech.open(winId());
    m_session.applyVoices();
}

void GameScreen::onActivate()
{
    m_answerBox->setFocus();
    m_speech.open(winId());
    // The session applies the game's voices itself, then plays; closing the window ends it at once.
    m_session.play();
    unload();
}

void GameScreen::onUnload()
{
    m_session.abandon();
    m_answerBox->clear();
    m_speech.stop();
    m_speech.close();
}

} // namespace mogura
