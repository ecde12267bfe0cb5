#pragma once

#include "services/node/node_answers.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// One card of the versions sheet.
struct VersionCard {
    Q_GADGET
    QML_VALUE_TYPE(versionCard)
    // The number, or undefined when the node's entry has none usable: such a
    // card offers no action.
    Q_PROPERTY(QVariant version READ versionValue)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool locked MEMBER locked)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString message MEMBER message)

public:
    std::optional<qint64> version;
    QString title;
    bool locked = false;
    QString date;
    QString message;

    QVariant versionValue() const { return version ? QVariant::fromValue<qint64>(*version) : QVariant(); }
    // The node's entries as cards, in the node's order; an entry without a
    // whole-number version is titled "#?".
    static QList<VersionCard> listFrom(const QList<VersionEntry> &entries);
};

} // namespace orvane
