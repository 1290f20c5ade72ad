#pragma once

#include "screens/Look.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace mogura {

class Platform;
class ScreenReaderLeadIn;

// One screen of the game: a top-level window with the handlers Load, Activate, Unload and KeyPress.
//  - Load runs once when the screen is loaded; Activate when it becomes the program's active screen
//    (when first shown, and again when a screen shown modally from it is unloaded), never because
//    the desktop moved its focus to another application and back.
//  - Unload runs the Unload handler once, then the window closes; the screen that showed it modally
//    destroys it, so its controls start afresh on the next showing.
//  - The desktop's close button unloads the screen at once, whatever it is saying or waiting for
//    (subclasses may do otherwise); Esc is an ordinary key and never closes a screen, except the
//    lesson screen, which returns to the main screen by it.
//  - Keys and clicks are handled at any time, also while the window waits for the screen reader
//    (waitForLeadIn): a handler that starts something then calls endLeadIn().
class Screen : public QWidget {
    Q_OBJECT
public:
    Screen(const QString& title, Platform& platform);
    ~Screen() override;

    // Loads the screen, shows it and activates it: the first screen of the program.
    void start();
    // The wait for a screen reader before a window speaks; screens shown from this one use it too.
    void setLeadIn(const ScreenReaderLeadIn* leadIn) { m_leadIn = leadIn; }

    // Loads the child, shows it above this screen (which takes no input meanwhile), activates it, and
    // returns once the child has been unloaded and destroyed. Then this screen is activated again.
    void showModally(std::unique_ptr<Screen> child);

    void unload();
    bool isUnloaded() const { return m_unloaded; }
    // The screen was unloaded, or the desktop asked to close it: every wait of the screen ends.
    bool isClosing() const { return m_unloaded || m_closeRequested; }

    // The key handler, with one code page 932 character per key press (see KeyCode.h).
    void keyPress(int code) { onKeyPress(code); }

signals:
    void unloaded();

protected:
    virtual void onLoad() {}
    virtual void onActivate() {}
    virtual void onUnload() {}
    virtual void onKeyPress(int /*code*/) {}
    // A key that types no character (an arrow, Shift, Tab ...), as Qt names it; true when the screen
    // has taken it. Most screens take none.
    virtual bool onKeyWithoutCharacter(int /*qtKey*/) { return false; }
    // The desktop asked to close the window.
    virtual void onCloseRequested() { unload(); }

    // The timed pause of the screens; it ends early when the screen is closed.
    void pause(double seconds);
    // Called before a window's first words: waits until the lead-in after its showing has passed
    // (no wait at all without a screen reader). It ends early when the screen is closed or when the
    // player's key or click ends it (endLeadIn). True when the window goes on to its first words;
    // false when it is closing or the player has started something else instead. A window that must
    // not speak the moment it opens waits at least `atLeastSeconds`, screen reader or not.
    bool waitForLeadIn(double atLeastSeconds = 0);
    // The player has started something during the lead-in: the wait ends at once, and the window
    // leaves out its first words. Does nothing outside a lead-in.
    void endLeadIn();
    // The window is waiting for its lead-in right now.
    bool inLeadIn() const { return m_waitingForLeadIn; }

    // Drawn on the window itself rather than made controls of their own, so that a screen reader
    // exploring the window meets only what carries information: a horizontal white line 2 pixels
    // wide from (x1, y) to (x2, y), and a fixed caption, both in twips.
    void addSeparator(int x1, int x2, int y);
    void addCaption(const QRect& twips, const QString& text, const LabelLook& look);
    Platform& platform() const { return m_platform; }

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void activate();

    struct Caption {
        QRect rect;
        QString text;
        LabelLook look;
    };

    Platform& m_platform;
    const ScreenReaderLeadIn* m_leadIn = nullptr;
    double m_activatedAt = 0;
    std::vector<QRect> m_separators;
    std::vector<Caption> m_captions;
    bool m_waitingForLeadIn = false;
    bool m_leadInEndedByPlayer = false;
    bool m_unloaded = false;
    bool m_closeRequested = false;
    bool m_activationQueued = false;
    // A screen shown modally from this one is up: this one is not activated meanwhile.
    bool m_childShown = false;
};

} // namespace mogura
