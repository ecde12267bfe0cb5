#pragma once

#include <QString>
#include <QTranslator>

namespace orvane {

// A made-up language for finding layout faults before a real translation
// shows them: every translated text comes out about half again as long and
// with accented letters ("Settings" becomes "[Šéţţîñĝš ~~~~]"), so a text
// that is cut off, overlaps or was never sent through tr()/qsTr() stands out.
// The placeholders (%1, %L2, %n), rich-text tags and entities stay as they
// are, so the texts still fill in and render.
class PseudoTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // The pseudo-translation of one source text; empty stays empty.
    static QString pseudo(const QString &source);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    // Never empty: it translates every text without a table.
    bool isEmpty() const override { return false; }
};

} // namespace orvane
