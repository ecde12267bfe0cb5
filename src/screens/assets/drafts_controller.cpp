#include "drafts_controller.h"

#include "assets_screen.h"

namespace orvane {

DraftsController::DraftsController(AssetsScreen &screen)
    : QObject(&screen), m_screen(screen), m_list(new GadgetList<DraftRow>(this))
{
}

DraftStore::Drafts DraftsController::stored() const
{
    return DraftStore::all(*m_screen.m_platform.preferences, m_screen.m_beingId).drafts;
}

void DraftsController::read()
{
    const DraftStore::Read read = DraftStore::all(*m_screen.m_platform.preferences, m_screen.m_beingId);
    QList<DraftRow> rows;
    for (const auto &[name, text] : read.drafts)
        rows.append(DraftRow{name, QStringLiteral("%1 chars · draft, not shared").arg(AssetsRules::codePoints(text))});
    m_list->reset(std::move(rows));
    if (read.unreadable && !m_setAsideTold) {
        m_setAsideTold = true;
        m_screen.toast(QStringLiteral("The drafts stored for this being could not be read. They are kept aside "
                                      "unchanged; new drafts start a fresh list."),
                       true);
    }
}

QString DraftsController::saveDraft(const QString &rawName, const QString &content)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return {};
    if (const QString problem = AssetsRules::pathProblem(name, QStringLiteral("name")); !problem.isEmpty())
        return problem;
    const auto store = [this, name, content] {
        if (DraftStore::put(*m_screen.m_platform.preferences, m_screen.m_beingId, name, content))
            m_screen.toast(QStringLiteral("The drafts stored for this being could not be read; they were kept "
                                          "aside before this draft was saved."),
                           true);
        m_screen.toast(QStringLiteral("Draft saved — device only"));
        m_screen.reload();
    };
    // Read fresh: the list on screen may be older than the store.
    if (DraftStore::contains(stored(), name))
        m_screen.ask(
            QStringLiteral("Replace draft %1?").arg(name),
            QStringLiteral("A draft of this name exists only on this device. Saving replaces its text for good."),
            QStringLiteral("Replace"), true, store);
    else
        store();
    return {};
}

void DraftsController::promoteDraft(const QString &name)
{
    if (!m_screen.m_owner || m_screen.m_working)
        return;
    if (const QString problem = AssetsRules::pathProblem(name); !problem.isEmpty()) {
        m_screen.toast(QStringLiteral("This draft’s name cannot be a file path: ") + problem, true);
        return;
    }
    if (m_screen.files()->hasFile(name))
        m_screen.ask(
            QStringLiteral("Replace %1?").arg(name),
            QStringLiteral("The being already has a file at this path. Promoting the draft replaces its contents."),
            QStringLiteral("Replace"), true, [this, name] { _promoteDraft(name); });
    else
        _promoteDraft(name);
}

QCoro::Task<> DraftsController::_promoteDraft(QString name)
{
    const QString text = DraftStore::textOf(stored(), name);
    return m_screen.runChange(
        QStringLiteral("promote"),
        [name, text](OrvaneNode node, QString id) -> QCoro::Task<QString> {
            auto writing = node.fileWrite(id, name, text);
            co_await writing;
            co_return QStringLiteral("Promoted — \"%1\" is live on the being now").arg(name);
        },
        [this, name, text] {
            // Only a draft that is still the text just written goes: one
            // edited meanwhile stays.
            if (DraftStore::textOf(stored(), name) == text)
                DraftStore::remove(*m_screen.m_platform.preferences, m_screen.m_beingId, name);
        });
}

void DraftsController::deleteDraft(const QString &name)
{
    m_screen.ask(QStringLiteral("Delete draft?"),
                 QStringLiteral("“%1” exists only on this device. Deleting it cannot be undone.").arg(name),
                 QStringLiteral("Delete"), true, [this, name] {
                     if (DraftStore::remove(*m_screen.m_platform.preferences, m_screen.m_beingId, name))
                         m_screen.toast(QStringLiteral("The drafts stored for this being could not be read; they "
                                                       "were kept aside."),
                                        true);
                     m_screen.toast(QStringLiteral("Draft deleted"));
                     m_screen.reload();
                 });
}

} // namespace orvane
