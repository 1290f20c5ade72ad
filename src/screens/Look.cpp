/*
 * Gives all screens their shared look: layouts in twips become pixels, the names of the design's
 * fonts map to installed fonts, labels get their style from a LabelLook, and the pointing cursor
 * and window icon are painted in code. makeLabel builds on twipsRect and fontOf, onClick makes a
 * label clickable with a ClickFilter owned by that label and the pointing-hand cursor, and
 * applyScreenGeometry sizes a screen and gives it gameIcon. The cursor image and the icon are
 * painted once and kept in function-local statics.
 */
#include "screens/Look.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mogura {

QRect twipsRect(int left, int top, int width, int height)
{
    // Each field is rounded on its own to the nearest pixel: a width of 10995 twips gives (10995 +
    // 7) / 15 = 733 pixels.
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

void installFontSubstitutions()
{
    // Noto Sans CJK JP has a real bold face for the headings; IPAPGothic is the closest to the
    // proportional gothic of the body text.
    QFont::insertSubstitutions(kHeadingFont, {QStringLiteral("Noto Sans CJK JP"),
                                              QStringLiteral("IPAPGothic")});
    QFont::insertSubstitutions(kBodyFont, {QStringLiteral("IPAPGothic"),
                                           QStringLiteral("Noto Sans CJK JP")});
}

void applyScreenGeometry(QWidget* screen)
{
    // In pixels this is left 15, top 28, 733 × 514.
    const QRect frame = twipsRect(225, 420, 10995, 7710);
    screen->move(frame.topLeft());
    screen->setFixedSize(frame.size());
    // The Window colour is painted only because autofill is turned on below.
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, kScreenBackground);
    screen->setPalette(palette);
    screen->setAutoFillBackground(true);
    screen->setWindowIcon(gameIcon());
}

QFont fontOf(const LabelLook& look)
{
    // setPointSizeF keeps fractional sizes such as 14.25.
    QFont font(look.family);
    font.setPointSizeF(look.pointSize);
    font.setBold(look.bold);
    return font;
}

QLabel* makeOkLabel(QWidget* parent, std::function<void()> handler)
{
    // The rectangle is in twips, like every makeLabel place: left 4590 becomes 306 pixels.
    QLabel* ok = makeLabel(parent, QStringLiteral("Label1"), QStringLiteral("ＯＫ"), QRect(4590, 6525, 1890, 1005),
                           {kBodyFont, 48, false, Qt::black, Qt::white, false, Qt::AlignCenter});
    onClick(ok, std::move(handler));
    return ok;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& twips,
                  const LabelLook& look)
{
    // The label is parented, so its parent deletes it.
    auto* label = new QLabel(parent);
    // Captions come from the high-score file and the spoken texts: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(name);
    // The QRect holds twips, not pixels; its fields are converted one by one.
    label->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    label->setFont(fontOf(look));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, look.background);
    palette.setColor(QPalette::WindowText, look.foreground);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setAlignment(look.alignment);
    // Only bordered looks get the sunken panel frame, 1 pixel wide.
    if (look.border) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    return label;
}

namespace {

// Parented to its label, so the filter and its handler are deleted with the label.
class ClickFilter final : public QObject {
public:
    ClickFilter(QLabel* label, std::function<void()> handler)
        : QObject(label)
        , m_label(label)
        , m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts only on a release over the watched label, never on the press.
        if (watched != m_label || event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release must be of the left button and inside the label: pressing and then dragging
        // off before releasing runs nothing. Returning true consumes the event.
        if (mouse->button() != Qt::LeftButton || !m_label->rect().contains(mouse->position().toPoint()))
            return false;
        m_handler();
        return true;
    }

private:
    QLabel* m_label;
    std::function<void()> m_handler;
};

} // namespace

void onClick(QLabel* label, std::function<void()> handler)
{
    label->setCursor(pointingHandCursor());
    label->installEventFilter(new ClickFilter(label, std::move(handler)));
}

namespace {

QPixmap pointingHandImage()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The rounded rectangles overlap; simplified() joins them into one outline so that the inner
    // edges are not drawn.
    QPainterPath hand;
    // Index finger pointing up from (9,1); the palm below it with three folded fingers and a thumb.
    hand.addRoundedRect(QRectF(7.5, 1.5, 5, 16), 2.5, 2.5);
    hand.addRoundedRect(QRectF(12, 11, 4.5, 9), 2.2, 2.2);
    hand.addRoundedRect(QRectF(16, 12, 4.5, 8), 2.2, 2.2);
    hand.addRoundedRect(QRectF(20.5, 13, 4.5, 7), 2.2, 2.2);
    hand.addRoundedRect(QRectF(3, 14, 8, 4.5), 2.2, 2.2);
    hand.addRoundedRect(QRectF(7.5, 15, 17.5, 14.5), 4, 4);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand.simplified());
    return pixmap;
}

} // namespace

QCursor pointingHandCursor()
{
    // Painted on the first call only and shared by every later cursor.
    static const QPixmap image = pointingHandImage();
    return QCursor(image, 10, 1);  // the tip of the index finger
}

QImage gameIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 64-unit square and scaled to the size asked for: at size 16 every coordinate is
    // multiplied by 0.25.
    p.scale(size / 64.0, size / 64.0);
    // A mole peeping out of its hole, with sound waves: a game played by ear.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x2A, 0x1A));
    p.drawEllipse(QRectF(6, 46, 52, 14));
    p.setBrush(QColor(0x8B, 0x5A, 0x2B));
    // Qt measures angles in sixteenths of a degree: 0 to 180 × 16 is the upper half of the
    // ellipse.
    p.drawChord(QRectF(14, 14, 36, 56), 0, 180 * 16);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(24, 28, 4, 4));
    p.drawEllipse(QRectF(36, 28, 4, 4));
    p.setBrush(QColor(0xF0, 0x9C, 0xA8));
    p.drawEllipse(QRectF(28.5, 34, 7, 5));
    p.setPen(QPen(QColor(0xFF, 0xD7, 0x00), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Each arc runs from −60° to +60°, so both open to the right.
    p.drawArc(QRectF(46, 8, 10, 16), -60 * 16, 120 * 16);
    p.drawArc(QRectF(44, 2, 18, 28), -60 * 16, 120 * 16);
    return image;
}

QIcon gameIcon()
{
    // Built once with five sizes, from which Qt picks the closest when the icon is drawn.
    static const QIcon icon = [] {
        QIcon result;
        for (int size : {16, 32, 48, 64, 128})
            result.addPixmap(QPixmap::fromImage(gameIconImage(size)));
        return result;
    }();
    return icon;
}

} // namespace mogura
