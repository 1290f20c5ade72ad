#include "app/Screen.h"

#include "app/KeyCode.h"
#include "app/Look.h"
#include "speech/Module1.h"
#include "speech/Platform.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace mogura {

Screen::Screen(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window)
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
    child->onLoad();
    if (!child->isUnloaded()) {
        child->show();
        child->activateWindow();
        child->setFocus();
        child->activate();
    }
    // Every screen unloads itself when its work is done; until then the desktop may still close it.
    while (!child->isUnloaded())
        platform().pumpEvents(Platform::kNoDeadline);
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
    if (!isUnloaded())
        onActivate();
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
    Module1::WaitUntilDeadline(seconds, [this] { return isClosing(); });
}

void Screen::waitWhileSpeaking(double longestSeconds)
{
    using namespace Module1;
    WaitStart = Clock();
    Deadline = WaitStart + longestSeconds;
    // The speech layer wakes the pump when its status changes.
    while (SpeechStatus() == 1 && Deadline >= Clock() && !isClosing())
        PumpEvents();
}

void Screen::keyPressEvent(QKeyEvent* event)
{
    if (const auto code = keyCodeOf(*event)) {
        keyPress(*code);
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void Screen::inputMethodEvent(QInputMethodEvent* event)
{
    for (int code : keyCodesOfCommittedText(event->commitString()))
        keyPress(code);
    event->accept();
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
