#include "screens/Screen.h"

#include "core/ScreenReaderLeadIn.h"
#include "platform/PacedWait.h"
#include "platform/Platform.h"
#include "screens/KeyCode.h"
#include "screens/Look.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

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
    if (isUnloaded())
        return;
    m_activatedAt = m_platform.clock();
    onActivate();
}

double Screen::leadInEnd() const
{
    return m_leadIn ? m_activatedAt + m_leadIn->seconds() : 0.0;
}

void Screen::waitForLeadIn()
{
    const double end = leadInEnd();
    if (end > m_platform.clock())
        mogura::pause(m_platform, end - m_platform.clock(), [this] { return isClosing(); });
}

void Screen::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    onUnload();
    hide();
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
