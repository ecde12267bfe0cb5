/*
 * Keeps a proportional line height on every paragraph of a QML text document. A connection to
 * contentsChanged calls apply() again after each edit, and that connection is replaced whenever
 * the document changes. m_applying blocks re-entry, because merging the format emits
 * contentsChanged itself.
 */
#include "line_height.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace orvane {

LineHeight::LineHeight(QObject *parent) : QObject(parent) {}

void LineHeight::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    // Without this, edits to the previous document would still trigger apply().
    disconnect(m_watch);
    m_document = document;
    if (document && document->textDocument())
        m_watch = connect(document->textDocument(), &QTextDocument::contentsChanged, this, &LineHeight::apply);
    Q_EMIT documentChanged();
    apply();
}

void LineHeight::setFactor(qreal factor)
{
    if (qFuzzyCompare(factor, m_factor))
        return;
    m_factor = factor;
    Q_EMIT factorChanged();
    apply();
}

void LineHeight::apply()
{
    // Changing the format is itself a change of the contents.
    if (m_applying || !m_document || !m_document->textDocument())
        return;
    QTextDocument *doc = m_document->textDocument();
    // ProportionalHeight takes a percentage, so a factor of 1.4 becomes 140.
    const qreal percent = m_factor * 100;
    bool done = true;
    // The scan stops at the first paragraph that does not match. If every paragraph already
    // matches, nothing is merged and no extra change is signalled.
    for (QTextBlock block = doc->begin(); block.isValid() && done; block = block.next())
        done = block.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight &&
               qFuzzyCompare(block.blockFormat().lineHeight(), percent);
    if (done)
        return;
    m_applying = true;
    QTextBlockFormat format;
    format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    // Merging changes only the line height and leaves each block's other formatting as it was.
    cursor.mergeBlockFormat(format);
    m_applying = false;
}

} // namespace orvane
