/*
 * Draws a text title as its glyph outline filled with a gradient that runs from left to right.
 * Each setter stores its value, calls relayout() to recompute the implicit size from font metrics
 * and schedule a repaint, and then emits its change signal. font() is rebuilt from the current
 * size and spacing on every call. relayout() and paint() both use it, so the measured size and the
 * painted outline always agree.
 */
#include "gradient_title.h"

#include "theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvane {

GradientTitle::GradientTitle(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Sets the implicit size for the default 22-pixel size before any property is assigned.
    relayout();
}

void GradientTitle::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
    Q_EMIT textChanged();
}

void GradientTitle::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    relayout();
    Q_EMIT sizeChanged();
}

void GradientTitle::setLetterSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_letterSpacing))
        return;
    m_letterSpacing = spacing;
    relayout();
    Q_EMIT letterSpacingChanged();
}

QFont GradientTitle::font() const
{
    QFont font(Theme::fontFamily());
    // Pixel sizes must be whole and positive, so 22.6 becomes 23 and 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(m_size)));
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return font;
}

void GradientTitle::relayout()
{
    const QFontMetricsF metrics(font());
    setImplicitWidth(std::ceil(metrics.horizontalAdvance(m_text)));
    setImplicitHeight(std::ceil(metrics.height()));
    update();
}

void GradientTitle::paint(QPainter *painter)
{
    if (m_text.isEmpty())
        return;
    const QFont f = font();
    const QFontMetricsF metrics(f);
    QPainterPath path;
    // addText places y at the baseline, so passing the ascent puts the top of the text at y = 0.
    path.addText(0, metrics.ascent(), f, m_text);

    // Centred in the item when a layout makes it larger than the text; the
    // gradient spans the text's own width, spacing included.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - implicitWidth()) / 2, (height() - implicitHeight()) / 2);
    QLinearGradient gradient(0, 0, implicitWidth(), 0);
    gradient.setColorAt(0, Theme::accent());
    gradient.setColorAt(1, Theme::violet());
    painter->fillPath(path, gradient);
}

} // namespace orvane
