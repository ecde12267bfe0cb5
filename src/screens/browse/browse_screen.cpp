#include "browse_screen.h"

#include "screens/avatar_initial.h"
#include "services/errors.h"
#include "services/node/being_id.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace orvane {

namespace {

const char *const kNoBeings = QT_TRANSLATE_NOOP("orvane::BrowseScreen", "No public beings yet.");
const char *const kNothingMatches = QT_TRANSLATE_NOOP("orvane::BrowseScreen", "Nothing matches.");
const char *const kUnknownOwner = QT_TRANSLATE_NOOP("orvane::BrowseScreen", "unknown");

void sortBeings(QList<PublicBeing> &beings, bool ascending)
{
    std::stable_sort(beings.begin(), beings.end(), [ascending](const PublicBeing &a, const PublicBeing &b) {
        const int c = QString::compare(a.sortKey(), b.sortKey());
        return ascending ? c < 0 : c > 0;
    });
}

} // namespace

BrowseScreen::BrowseScreen(OrvaneNode node, Router *router, QObject *parent)
    : QObject(parent), m_node(std::move(node)), m_router(router)
{
    // The lists are worked out again whenever what they show changes.
    connect(this, &BrowseScreen::cellsChanged, this, [this] {
        m_cellModel.reset(cells());
        m_groupModel.reset(groups());
    });
    // The list loads as the screen opens.
    reload();
}

void BrowseScreen::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    Q_EMIT cellsChanged();
}

void BrowseScreen::setAscending(bool ascending)
{
    if (ascending == m_ascending)
        return;
    m_ascending = ascending;
    Q_EMIT ascendingChanged();
    Q_EMIT cellsChanged();
}

void BrowseScreen::setGrouped(bool grouped)
{
    if (grouped == m_grouped)
        return;
    m_grouped = grouped;
    Q_EMIT groupedChanged();
}

void BrowseScreen::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BrowseScreen::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
    Q_EMIT cellsChanged();
}

void BrowseScreen::setBeings(QList<PublicBeing> beings)
{
    sortBeings(beings, true);
    m_beings = std::move(beings);
    Q_EMIT cellsChanged();
}

QList<PublicBeing> BrowseScreen::visibleBeings() const
{
    const QString filter = m_query.trimmed().toLower();
    QList<PublicBeing> kept;
    for (const auto &being : m_beings) {
        if (filter.isEmpty() || being.name.toLower().contains(filter) || being.ownerName.toLower().contains(filter) ||
            being.beingId.toLower().contains(filter))
            kept.append(being);
    }
    sortBeings(kept, m_ascending);
    return kept;
}

QList<QPair<QString, QList<PublicBeing>>> BrowseScreen::visibleGroups() const
{
    QList<QPair<QString, QList<PublicBeing>>> groups;
    for (const auto &being : visibleBeings()) {
        const QString owner = being.hasOwner ? being.ownerName : tr(kUnknownOwner);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == owner; });
        if (it == groups.end())
            groups.append({owner, {being}});
        else
            it->second.append(being);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
    return groups;
}

QString BrowseScreen::avatarUrl(const QString &beingId) const
{
    return m_node.base() + QStringLiteral("/public/") + beingId + QStringLiteral("/avatar");
}

BrowseCell BrowseScreen::cellOf(const PublicBeing &being) const
{
    return BrowseCell{being.beingId, being.displayName(), avatarInitial(being.displayName()), being.ownerName,
                      avatarUrl(being.beingId)};
}

QList<BrowseCell> BrowseScreen::cells() const
{
    QList<BrowseCell> out;
    for (const auto &being : visibleBeings())
        out.append(cellOf(being));
    return out;
}

QList<BrowseGroup> BrowseScreen::groups() const
{
    QList<BrowseGroup> out;
    for (const auto &[owner, beings] : visibleGroups()) {
        QVariantList groupCells;
        for (const auto &being : beings)
            groupCells.append(QVariant::fromValue(cellOf(being)));
        out.append(BrowseGroup{owner, QStringLiteral("%1  (%2)").arg(owner).arg(beings.size()), int(beings.size()),
                               std::move(groupCells)});
    }
    return out;
}

QString BrowseScreen::emptyText() const
{
    return m_message.isEmpty() ? tr(kNothingMatches) : m_message;
}

QString BrowseScreen::suggestForkId(const QString &displayName)
{
    const QString lowered = displayName.toLower();
    QString out;
    bool inRun = false;
    for (const QChar c : lowered) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    return out + QStringLiteral("-mine");
}

QString BrowseScreen::forkSuggestion() const
{
    return m_sheetOpen ? suggestForkId(m_sheetBeing.displayName()) : QString();
}

void BrowseScreen::reload()
{
    _load();
}

QCoro::Task<> BrowseScreen::_load()
{
    QPointer self = this;
    const int generation = ++m_loadGeneration;
    setLoading(true);
    QList<PublicBeing> loaded;
    QString failure;
    try {
        auto request = PublicBeings::list(m_node.base());
        loaded = co_await request;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self || generation != m_loadGeneration)
        co_return;
    setLoading(false);
    if (!failure.isEmpty()) {
        // The previous list stays; the text stands in for an empty one.
        setMessage(failure);
        co_return;
    }
    setBeings(std::move(loaded));
    setMessage(m_beings.isEmpty() ? tr(kNoBeings) : QString());
}

void BrowseScreen::view(const QString &beingId)
{
    _view(beingId);
}

QCoro::Task<> BrowseScreen::_view(QString beingId)
{
    QPointer self = this;
    const int generation = ++m_viewGeneration;
    PublicBeing summary;
    summary.beingId = beingId;
    for (const auto &being : m_beings)
        if (being.beingId == beingId)
            summary = being;

    auto request = PublicBeings::record(m_node.base(), beingId);
    const std::optional<PublicRecord> record = co_await request;
    if (!self)
        co_return;
    // A later tap wins over an earlier, slower one; a card that cannot be
    // read is simply not shown.
    if (generation != m_viewGeneration || !record) {
        Q_EMIT viewFinished();
        co_return;
    }
    openSheet(summary, record->base, record->kept);
    Q_EMIT viewFinished();
}

void BrowseScreen::openSheet(const PublicBeing &summary, const QString &base, qsizetype kept)
{
    m_sheetBeing = summary;
    m_sheet = BeingCard{summary.beingId,
                        summary.displayName(),
                        avatarInitial(summary.displayName()),
                        base,
                        tr("%1 resources kept").arg(kept),
                        avatarUrl(summary.beingId)};
    m_sheetOpen = true;
    Q_EMIT sheetChanged();
}

void BrowseScreen::closeSheet()
{
    if (!m_sheetOpen)
        return;
    m_sheetOpen = false;
    Q_EMIT sheetChanged();
}

void BrowseScreen::fork(const QString &typedId)
{
    if (!m_sheetOpen || m_forking)
        return;
    const QString newId = normalizeBeingId(typedId);
    if (newId.isEmpty())
        return;
    _fork(m_sheetBeing.beingId, newId);
}

QCoro::Task<> BrowseScreen::_fork(QString sourceId, QString newId)
{
    QPointer self = this;
    // The window's router outlives this screen: the outcome is told even if
    // the user has left meanwhile.
    Router *router = m_router;
    m_forking = true;
    Q_EMIT forkingChanged();
    QString failure;
    try {
        auto request = m_node.fork(sourceId, newId);
        co_await std::move(request);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure.isEmpty())
        router->toast(tr("Forked → %1 (in your beings)").arg(newId));
    else
        router->toast(failure, true);
    if (!self)
        co_return;
    m_forking = false;
    Q_EMIT forkingChanged();
    if (failure.isEmpty() && m_sheetOpen && m_sheetBeing.beingId == sourceId)
        closeSheet();
    Q_EMIT forkFinished(failure.isEmpty());
}

void BrowseScreen::back()
{
    m_router->close(this);
}

} // namespace orvane
