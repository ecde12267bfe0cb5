#pragma once

#include "screens/gadget_list.h"
#include "screens/router.h"
#include "services/node/orvane_node.h"
#include "services/node/public_beings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// One public being in the list.
struct BrowseCell {
    Q_GADGET
    QML_VALUE_TYPE(browseCell)
    Q_PROPERTY(QString beingId MEMBER beingId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString initial MEMBER initial)
    Q_PROPERTY(QString ownerName MEMBER ownerName)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)

public:
    QString beingId;
    QString name;
    QString initial;
    QString ownerName;
    QString avatarUrl;
};

// The beings of one owner, when the list is grouped.
struct BrowseGroup {
    Q_GADGET
    Q_PROPERTY(QString owner MEMBER owner)
    // The owner and how many: "nova  (2)".
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(int count MEMBER count)
    // Its cells: browseCell values, in the list's order.
    Q_PROPERTY(QVariantList cells MEMBER cells)

public:
    QString owner;
    QString title;
    int count = 0;
    QVariantList cells;
};

// The being card as the view shows it.
struct BeingCard {
    Q_GADGET
    QML_VALUE_TYPE(beingCard)
    Q_PROPERTY(QString beingId MEMBER beingId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString initial MEMBER initial)
    Q_PROPERTY(QString base MEMBER base)
    // The "{n} resources kept" line.
    Q_PROPERTY(QString resources MEMBER resources)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)

public:
    QString beingId;
    QString name;
    QString initial;
    QString base;
    QString resources;
    QString avatarUrl;
};

// The public beings of the connected node: search, sort, group by owner, a
// being's card, and a fork of it into the user's own beings.
class BrowseScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrowseController)
    QML_UNCREATABLE("made by the hub")

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool ascending READ ascending WRITE setAscending NOTIFY ascendingChanged)
    Q_PROPERTY(bool grouped READ grouped WRITE setGrouped NOTIFY groupedChanged)
    // The filtered, ordered beings as cells.
    Q_PROPERTY(orvane::GadgetListModel *cells READ cellsModel CONSTANT)
    // The same cells by owner.
    Q_PROPERTY(orvane::GadgetListModel *groups READ groupsModel CONSTANT)
    // What stands in place of an empty list: the message, or "Nothing matches.".
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY cellsChanged)
    // The being card: open while a public being is shown.
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetChanged)
    Q_PROPERTY(orvane::BeingCard sheet READ sheet NOTIFY sheetChanged)
    // The new id offered for a fork of the shown being.
    Q_PROPERTY(QString forkSuggestion READ forkSuggestion NOTIFY sheetChanged)
    Q_PROPERTY(bool forking READ forking NOTIFY forkingChanged)

public:
    BrowseScreen(OrvaneNode node, Router *router, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString message() const { return m_message; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool ascending() const { return m_ascending; }
    void setAscending(bool ascending);
    bool grouped() const { return m_grouped; }
    void setGrouped(bool grouped);
    QList<BrowseCell> cells() const;
    QList<BrowseGroup> groups() const;
    GadgetListModel *cellsModel() { return &m_cellModel; }
    GadgetListModel *groupsModel() { return &m_groupModel; }
    QString emptyText() const;
    bool sheetOpen() const { return m_sheetOpen; }
    BeingCard sheet() const { return m_sheet; }
    QString forkSuggestion() const;
    bool forking() const { return m_forking; }

    // The loaded beings (sorted A–Z) and what the screen shows of them now.
    const QList<PublicBeing> &beings() const { return m_beings; }
    QList<PublicBeing> visibleBeings() const;
    // Owner groups of the visible beings, in ascending order of the owner.
    QList<QPair<QString, QList<PublicBeing>>> visibleGroups() const;

    // The id a fork of a being named `displayName` is offered: lower case,
    // each run of characters outside a-z and 0-9 turned into one "-", then "-mine".
    static QString suggestForkId(const QString &displayName);
    QString avatarUrl(const QString &beingId) const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleGrouped() { setGrouped(!m_grouped); }
    Q_INVOKABLE void toggleSort() { setAscending(!m_ascending); }
    // Opens the card of a public being (silently nothing when it cannot be read).
    Q_INVOKABLE void view(const QString &beingId);
    Q_INVOKABLE void closeSheet();
    // Forks the shown being under the typed id (normalised; blank does nothing).
    Q_INVOKABLE void fork(const QString &typedId);
    Q_INVOKABLE void back();

Q_SIGNALS:
    void loadingChanged();
    void messageChanged();
    void queryChanged();
    void ascendingChanged();
    void groupedChanged();
    void cellsChanged();
    void sheetChanged();
    void forkingChanged();
    // A view or fork finished (tests wait on these).
    void viewFinished();
    void forkFinished(bool ok);

private:
    QCoro::Task<> _load();
    QCoro::Task<> _view(QString beingId);
    void openSheet(const PublicBeing &summary, const QString &base, qsizetype kept);
    QCoro::Task<> _fork(QString sourceId, QString newId);
    void setLoading(bool loading);
    void setMessage(const QString &message);
    void setBeings(QList<PublicBeing> beings);
    BrowseCell cellOf(const PublicBeing &being) const;

    OrvaneNode m_node;
    Router *m_router;
    QList<PublicBeing> m_beings;
    bool m_loading = true;
    QString m_message;
    QString m_query;
    bool m_ascending = true;
    bool m_grouped = false;
    bool m_sheetOpen = false;
    BeingCard m_sheet;
    GadgetList<BrowseCell> m_cellModel{this};
    GadgetList<BrowseGroup> m_groupModel{this};
    PublicBeing m_sheetBeing;
    bool m_forking = false;
    // Only the newest load may change the list.
    int m_loadGeneration = 0;
    int m_viewGeneration = 0;
};

} // namespace orvane
