#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Line spacing for a TextEdit, which unlike Text has no lineHeight: set on
// the edit's document as a proportional height of every paragraph, and set
// again whenever the text is replaced (new paragraphs come without it).
//     TextEdit { id: words; LineHeight { document: words.textDocument; factor: 1.4 } }
class LineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(qreal factor READ factor WRITE setFactor NOTIFY factorChanged)

public:
    explicit LineHeight(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    qreal factor() const { return m_factor; }
    void setFactor(qreal factor);

Q_SIGNALS:
    void documentChanged();
    void factorChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_watch;
    qreal m_factor = 1.0;
    bool m_applying = false;
};

} // namespace orvane
