/*
 * Serves a list of Q_GADGET values to views through the meta-object: each own property becomes a
 * role, and subclasses supply the row count and a pointer to each row.
 */
#include "gadget_list.h"

#include <QMetaProperty>

namespace orvane {

GadgetListModel::GadgetListModel(const QMetaObject &meta, QMetaType type, QObject *parent)
    : QAbstractListModel(parent), m_meta(meta), m_type(type)
{
}

int GadgetListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(size());
}

QVariant GadgetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    // Roles start at Qt::UserRole + 1 for the first own property, matching roleNames(): role
    // UserRole + 3 reads property propertyOffset() + 2.
    const int property = m_meta.propertyOffset() + role - (Qt::UserRole + 1);
    if (role <= Qt::UserRole || property >= m_meta.propertyCount())
        return {};
    return m_meta.property(property).readOnGadget(item(index.row()));
}

QHash<int, QByteArray> GadgetListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = m_meta.propertyOffset(); i < m_meta.propertyCount(); ++i)
        names.insert(Qt::UserRole + 1 + i - m_meta.propertyOffset(), m_meta.property(i).name());
    return names;
}

QVariant GadgetListModel::at(int row) const
{
    if (row < 0 || row >= size())
        return {};
    return QVariant(m_type, item(row));
}

} // namespace orvane
