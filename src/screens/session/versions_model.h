#pragma once

#include "services/node_answers.h"

#include <QAbstractListModel>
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

// The being's saved versions, one row per card; each field is a role.
class VersionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the versions of a being")

public:
    enum Role { VersionRole = Qt::UserRole + 1, TitleRole, LockedRole, DateRole, MessageRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VersionCard> &cards() const { return m_cards; }
    void reset(QList<VersionCard> cards);
    // The card of a row, for the lock and unlock questions (an empty card
    // when out of range).
    Q_INVOKABLE orvane::VersionCard at(int row) const;

private:
    QList<VersionCard> m_cards;
};

} // namespace orvane
