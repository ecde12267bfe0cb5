#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// A list a view shows, made of one Q_GADGET type: each of the gadget's
// properties is a role of the same name, so a delegate declares exactly the
// fields it uses (`required property string title`), and `at(row)` hands
// the whole value on (to a dialog, say). The rows are typed in C++ and in
// QML alike; no QVariantMap whose shape lives in a comment.
class GadgetListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a list a controller shows")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The row's whole value; an invalid QVariant past either end.
    Q_INVOKABLE QVariant at(int row) const;

Q_SIGNALS:
    void countChanged();

protected:
    GadgetListModel(const QMetaObject &meta, QMetaType type, QObject *parent);
    virtual qsizetype size() const { return 0; }
    virtual const void *item(qsizetype) const { return nullptr; }

private:
    const QMetaObject &m_meta;
    QMetaType m_type;
};

template <typename T> class GadgetList final : public GadgetListModel {
public:
    explicit GadgetList(QObject *parent = nullptr)
        : GadgetListModel(T::staticMetaObject, QMetaType::fromType<T>(), parent)
    {
    }

    const QList<T> &items() const { return m_items; }
    void reset(QList<T> items)
    {
        const qsizetype before = m_items.size();
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        if (before != m_items.size())
            Q_EMIT countChanged();
    }

protected:
    qsizetype size() const override { return m_items.size(); }
    const void *item(qsizetype row) const override { return &m_items.at(row); }

private:
    QList<T> m_items;
};

} // namespace orvane
