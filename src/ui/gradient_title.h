#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// A title in the heaviest weight, filled with a horizontal gradient from the
// accent (left) to violet (right). Painted from the text's outline so the
// gradient runs across the letters themselves rather than a box behind them.
class GradientTitle : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Font size in pixels.
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    // Extra space after every letter, in pixels.
    Q_PROPERTY(qreal letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY letterSpacingChanged)

public:
    explicit GradientTitle(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    qreal letterSpacing() const { return m_letterSpacing; }
    void setLetterSpacing(qreal spacing);

    QFont font() const;
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void sizeChanged();
    void letterSpacingChanged();

private:
    void relayout();

    QString m_text;
    qreal m_size = 22;
    qreal m_letterSpacing = 0;
};

} // namespace orvane
