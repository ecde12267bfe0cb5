#pragma once

#include "screens/gadget_list.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AssetsScreen;

// One resource of the being as its list shows it.
struct ResourceRow {
    Q_GADGET
    // The first line, cut.
    Q_PROPERTY(QString line MEMBER line)
    // "{n} chars".
    Q_PROPERTY(QString countText MEMBER countText)
    // The whole text.
    Q_PROPERTY(QString summary MEMBER summary)

public:
    QString line;
    QString countText;
    QString summary;
};

// The texts the being carries (resources): the list, and a new one added
// by the owner from text or from a web page the node fetches. Part of the
// files page (AssetsScreen).
class ResourcesController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ResourcesController)
    QML_UNCREATABLE("part of the files page")

    // One row per resource (ResourceRow).
    Q_PROPERTY(orvane::GadgetListModel *list READ list CONSTANT)

public:
    explicit ResourcesController(AssetsScreen &screen);

    GadgetList<ResourceRow> *list() const { return m_list; }
    void setEntries(const QList<ResourceEntry> &entries);

    // The add dialog: why it cannot go ahead (the dialog stays open with
    // that line) or empty when it has started.
    Q_INVOKABLE QString addResource(const QString &title, const QString &text, const QString &url);

private:
    QCoro::Task<> _addResource(QString title, QString text, QString url);

    AssetsScreen &m_screen;
    GadgetList<ResourceRow> *m_list;
};

} // namespace orvane
