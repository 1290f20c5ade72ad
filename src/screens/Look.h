#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QRect>
#include <QString>

#include <functional>

class QFont;
class QLabel;
class QWidget;

namespace mogura {

// The screens' layout is given in twips: 15 twips to a pixel at 96 dpi (kept on purpose:
// docs/kept-on-purpose.md).
constexpr int kTwipsPerPixel = 15;
constexpr int twipsToPixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}
QRect twipsRect(int left, int top, int width, int height);

// The font names of the original design; installFontSubstitutions() maps them to installed fonts.
inline const QString kHeadingFont = QStringLiteral("ＨＧｺﾞｼｯｸE-PRO");
inline const QString kBodyFont = QStringLiteral("ＭＳ Ｐゴシック");
void installFontSubstitutions();

inline const QColor kScreenBackground{0x40, 0x40, 0x40};

// Every screen: left 225, top 420, 10995 x 7710 twips, dark grey.
void applyScreenGeometry(QWidget* screen);

struct LabelLook {
    QString family = kBodyFont;
    double pointSize = 14.25;
    bool bold = false;
    QColor background = kScreenBackground;
    QColor foreground = Qt::white;
    bool border = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

QFont fontOf(const LabelLook& look);

// A label at a place given in twips; its object name is the control's name. Its text is plain text,
// never markup.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& twips,
                  const LabelLook& look);

// Makes a label clickable: the pointing hand over it, and handler run when the left button is
// released over it.
void onClick(QLabel* label, std::function<void()> handler);

// The "ＯＫ" label under the text of a screen that reads one out (the help, the report); a click on
// it runs handler.
QLabel* makeOkLabel(QWidget* parent, std::function<void()> handler);

// The 32 x 32 pointing hand of the clickable labels, its hot spot at the fingertip.
QCursor pointingHandCursor();
// The game's window icon.
QIcon gameIcon();
QImage gameIconImage(int size);

} // namespace mogura
