#include "screens/Screen.h"

#include "core/settings/ScreenReaderLeadIn.h"
#include "platform/PacedWait.h"
#include "platform/Platform.h"
#include "screens/KeyCode.h"
#include "screens/Look.h"

#include <QCloseEvent>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace mogura {

Screen::Screen(const QString& title, Platform& platform)
    : QWidget(nullptr, Qt::Window)
    , m_platform(platform)
{
    setWindowTitle(title);
    applyScreenGeometry(this);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
}

Screen::~Screen() = default;

void Screen::start()
{
    onLoad();
    show();
    activateWindow();
    activate();
}

void Screen::showModally(std::unique_ptr<Screen> child)
{
    child->setWindowModality(Qt::ApplicationModal);
    child->setLeadIn(m_leadIn);
    m_childShown = true;
    child->onLoad();
    if (!child->isUnloaded()) {
        child->show();
        child->activateWindow();
        child->setFocus();
        child->activate();
    }
    // Every screen unloads itself when its work is done; until then the desktop may still close it.
    while (!child->isUnloaded())
        m_platform.pumpEvents(Platform::kNoDeadline);
    child.reset();
    m_childShown = false;

    // Activate runs once the handler that showed the child has returned, as an event of its own.
    if (!m_activationQueued && !isUnloaded()) {
        m_activationQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_activationQueued = false;
                activate();
            },
            Qt::QueuedConnection);
    }
    activateWindow();
}

void Screen::activate()
{
    // A window that is closing, or covered by another of the game's, does not come back: a
    // queued activation may run while the goodbye that its close button opened is up.
    if (isClosing() || m_childShown)
        return;
    m_activatedAt = m_platform.clock();
    m_leadInEndedByPlayer = false;
    onActivate();
}

bool Screen::waitForLeadIn(double atLeastSeconds)
{
    m_waitingForLeadIn = true;
    // Looked at again after every event: the desktop's first answer may come in meanwhile.
    const auto end = [this, atLeastSeconds] {
        const double forScreenReader = m_leadIn ? m_leadIn->seconds().value_or(m_leadIn->longestSeconds()) : 0.0;
        return m_activatedAt + std::max(atLeastSeconds, forScreenReader);
    };
    while (!isClosing() && !m_leadInEndedByPlayer && m_platform.clock() < end())
        m_platform.pumpEvents(end());
    m_waitingForLeadIn = false;
    return !isClosing() && !m_leadInEndedByPlayer;
}

void Screen::endLeadIn()
{
    if (m_waitingForLeadIn)
        m_leadInEndedByPlayer = true;
}

void Screen::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Out of sight first: whatever the screen does on its way out, its window is gone at once.
    hide();
    onUnload();
    emit unloaded();
}

void Screen::pause(double seconds)
{
    mogura::pause(m_platform, seconds, [this] { return isClosing(); });
}

void Screen::addSeparator(int x1, int x2, int y)
{
    m_separators.push_back(QRect(twipsToPixels(x1), twipsToPixels(y) - 1, twipsToPixels(x2 - x1), 2));
    update();
}

void Screen::addCaption(const QRect& twips, const QString& text, const LabelLook& look)
{
    m_captions.push_back({twipsRect(twips.x(), twips.y(), twips.width(), twips.height()), text, look});
    update();
}

void Screen::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    for (const QRect& line : m_separators)
        painter.fillRect(line, Qt::white);
    // As a label would draw it: its background, then the text aligned in its rectangle.
    for (const Caption& caption : m_captions) {
        painter.fillRect(caption.rect, caption.look.background);
        painter.setFont(fontOf(caption.look));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, caption.look.foreground);
        style()->drawItemText(&painter, caption.rect, static_cast<int>(caption.look.alignment), palette, true,
                              caption.text, QPalette::WindowText);
    }
}

void Screen::keyPressEvent(QKeyEvent* event)
{
    if (!keyCodeOf(*event) && onKeyWithoutCharacter(event->key())) {
        event->accept();
        return;
    }
    if (!forwardKey(event, [this](int code) { keyPress(code); }))
        QWidget::keyPressEvent(event);
}

void Screen::inputMethodEvent(QInputMethodEvent* event)
{
    forwardCommittedText(event, [this](int code) { keyPress(code); });
}

void Screen::closeEvent(QCloseEvent* event)
{
    // The screen decides itself what closing means; the window is hidden by unload().
    event->ignore();
    if (m_unloaded || m_closeRequested)
        return;
    m_closeRequested = true;
    onCloseRequested();
}

} // namespace mogura
