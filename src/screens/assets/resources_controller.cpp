/*
 * Lists the being's resources and lets its owner add one, either from typed text or from a web
 * page the node fetches. addResource checks the input at once and returns a line for the dialog,
 * and only then starts _addResource in the background. That coroutine marks the screen as working,
 * reports each result with a toast, and ends with finish and reload. setEntries rebuilds the rows
 * from whatever list it is given.
 */
#include "resources_controller.h"

#include "assets_screen.h"
#include "screens/attempt.h"

namespace orvane {

ResourcesController::ResourcesController(AssetsScreen &screen)
    : QObject(&screen), m_screen(screen), m_list(new GadgetList<ResourceRow>(this))
{
}

void ResourcesController::setEntries(const QList<ResourceEntry> &entries)
{
    QList<ResourceRow> rows;
    for (const ResourceEntry &resource : entries) {
        const QString &summary = resource.summary;
        // Only the text before the first newline is shown on the row; a summary with no newline is
        // used whole.
        const QString firstLine = summary.section(QLatin1Char('\n'), 0, 0);
        rows.append(ResourceRow{AssetsRules::cut(firstLine, 60, 60),
                                tr("%1 chars").arg(AssetsRules::codePoints(summary)), summary});
    }
    m_list->reset(std::move(rows));
}

QString ResourcesController::addResource(const QString &rawTitle, const QString &rawText, const QString &rawUrl)
{
    if (!m_screen.m_owner)
        return tr("Only the owner can add resources.");
    const QString title = rawTitle.trimmed();
    const QString text = rawText.trimmed();
    const QString url = rawUrl.trimmed();
    // With neither a URL nor text there is nothing to add, and the empty return tells the dialog
    // it may close without anything having started.
    if (url.isEmpty() && text.isEmpty())
        return {};
    // A URL takes precedence: when one is given, the typed text is not sent at all, and only the
    // URL is checked.
    if (!url.isEmpty())
        if (const QString problem = AssetsRules::urlProblem(url); !problem.isEmpty())
            return problem;
    _addResource(title, text, url);
    return {};
}

QCoro::Task<> ResourcesController::_addResource(QString title, QString text, QString url)
{
    QPointer self = this;
    const QString action = QStringLiteral("resource");
    m_screen.setWorking(true);
    const OrvaneNode node = m_screen.m_node;
    const QString id = m_screen.m_beingId;
    // The URL path needs no separate save step, because the fetch result already carries the
    // version it was kept as.
    if (!url.isEmpty()) {
        m_screen.toast(tr("Fetching the page…"));
        auto fetching = attempt(node.resourceFromUrl(id, url, title));
        const Outcome<FetchedResource> kept = co_await fetching;
        if (!self)
            co_return;
        if (!kept) {
            m_screen.failed(action, kept.error());
            co_return;
        }
        m_screen.toast(tr("Kept “%1” (%2 chars) · v#%3").arg(kept->title, kept->bytes, kept->version));
    } else {
        auto adding = attempt(node.addResource(id, title, text));
        const Outcome<void> added = co_await adding;
        if (!self)
            co_return;
        if (!added) {
            m_screen.failed(action, added.error());
            co_return;
        }
        // Adding from text is two calls: the resource is added first, and then a save records it
        // as a new version.
        auto saving = attempt(node.save(id, QStringLiteral("added resource")));
        const Outcome<qint64> version = co_await saving;
        if (!self)
            co_return;
        if (!version) {
            // The resource is on the node; only the version that records it is missing.
            m_screen.setWorking(false);
            m_screen.toast(tr("The resource was added, but saving it as a new version failed: %1").arg(version.error()),
                           true);
            // The list is reloaded even on this failure, because the resource is already on the
            // node.
            m_screen.reload();
            m_screen.finish(action, false);
            co_return;
        }
        m_screen.toast(tr("Saved as version #%1").arg(*version));
    }
    // Working is cleared before finish and reload run, in both branches.
    m_screen.setWorking(false);
    m_screen.finish(action, true);
    m_screen.reload();
}

} // namespace orvane
