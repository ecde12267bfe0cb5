/*
 * Keeps the drafts this device holds for a being in the preferences store and turns them into live
 * files. Each operation reads the store again through DraftStore instead of trusting the rows on
 * screen, and each change ends with the screen's reload. A save reports failure either as the
 * returned string, while the dialog is still open, or through keepEditing once a replace question
 * has closed it. Promotion writes the text as a file through the screen's runChange and then
 * removes the draft only if its text has not changed.
 */
#include "drafts_controller.h"

#include "assets_screen.h"

namespace orvane {

namespace {

// The words for a draft the device could not keep: what did not happen, the
// store's own sentence, and that nothing typed is gone.
QString notKept(const QString &what, const StoreError &e)
{
    // The store's sentence is trimmed and given a full stop, so "No space left" becomes "No space
    // left." before the advice that follows it.
    QString cause = e.message().trimmed();
    if (!cause.endsWith(QLatin1Char('.')))
        cause += QLatin1Char('.');
    return DraftsController::tr("%1 %2 Nothing was lost; free some disk space and try again.").arg(what, cause);
}

} // namespace

DraftsController::DraftsController(AssetsScreen &screen)
    : QObject(&screen), m_screen(screen), m_list(new GadgetList<DraftRow>(this))
{
}

DraftStore::Drafts DraftsController::stored() const
{
    // Only the drafts are returned; the unreadable flag is dropped here and only read() reports
    // it.
    return DraftStore::all(*m_screen.m_platform.preferences, m_screen.m_beingId).drafts;
}

void DraftsController::read()
{
    const DraftStore::Read read = DraftStore::all(*m_screen.m_platform.preferences, m_screen.m_beingId);
    QList<DraftRow> rows;
    for (const auto &[name, text] : read.drafts)
        rows.append(DraftRow{name, tr("%1 chars · draft, not shared").arg(AssetsRules::codePoints(text))});
    m_list->reset(std::move(rows));
    // m_setAsideTold makes the unreadable warning appear once for this controller, not on every
    // reload.
    if (read.unreadable && !m_setAsideTold) {
        m_setAsideTold = true;
        m_screen.toast(tr("The drafts stored for this being could not be read. They are kept aside "
                          "unchanged; new drafts start a fresh list."),
                       true);
    }
}

QString DraftsController::saveDraft(const QString &rawName, const QString &content)
{
    const QString name = rawName.trimmed();
    // A blank name returns empty with nothing stored.
    if (name.isEmpty())
        return {};
    // The second argument names the thing in the returned message.
    if (const QString problem = AssetsRules::pathProblem(name, tr("name", "of a draft")); !problem.isEmpty())
        return problem;
    // Read fresh: the list on screen may be older than the store.
    if (DraftStore::contains(stored(), name)) {
        m_screen.ask(tr("Replace draft %1?").arg(name),
                     tr("A draft of this name exists only on this device. Saving replaces its text for good."),
                     tr("Replace"), true, [this, name, content] {
                         // The dialog has closed by now: a text that could not be
                         // kept goes back into it rather than away.
                         if (const QString failure = store(name, content); !failure.isEmpty())
                             Q_EMIT keepEditing(name, content, failure);
                     });
        return {};
    }
    // The dialog is still open: it keeps the text and shows why.
    return store(name, content);
}

QString DraftsController::store(const QString &name, const QString &content)
{
    // put returns true when it found the stored list unreadable and set it aside before writing.
    bool setAside = false;
    try {
        setAside = DraftStore::put(*m_screen.m_platform.preferences, m_screen.m_beingId, name, content);
    } catch (const StoreError &e) {
        const QString failure = notKept(tr("The draft was not saved:"), e);
        m_screen.toast(failure, true);
        return failure;
    }
    if (setAside)
        m_screen.toast(tr("The drafts stored for this being could not be read; they were kept "
                          "aside before this draft was saved."),
                       true);
    // The set-aside warning, when there is one, is toasted before the saved line.
    m_screen.toast(tr("Draft saved — device only"));
    m_screen.reload();
    return {};
}

void DraftsController::promoteDraft(const QString &name)
{
    // Only the owner promotes, and not while another change is running.
    if (!m_screen.m_owner || m_screen.m_working)
        return;
    // The name is checked as a file path before asking, so no replace question is shown for a name
    // that can never be written.
    if (const QString problem = AssetsRules::pathProblem(name); !problem.isEmpty()) {
        m_screen.toast(tr("This draft’s name cannot be a file path: %1").arg(problem), true);
        return;
    }
    if (m_screen.files()->hasFile(name))
        m_screen.ask(tr("Replace %1?").arg(name),
                     tr("The being already has a file at this path. Promoting the draft replaces its contents."),
                     tr("Replace"), true, [this, name] { _promoteDraft(name); });
    else
        _promoteDraft(name);
}

QCoro::Task<> DraftsController::_promoteDraft(QString name)
{
    // The text is read once here; the same value is written and later compared.
    const QString text = DraftStore::textOf(stored(), name);
    // The write and the draft's removal go in separate callbacks; the removal reads the store
    // again because the user may have edited the draft in between.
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
            if (DraftStore::textOf(stored(), name) != text)
                return;
            // The set-aside result of remove is not used here.
            try {
                DraftStore::remove(*m_screen.m_platform.preferences, m_screen.m_beingId, name);
            } catch (const StoreError &e) {
                // The file is live; the draft staying behind costs nothing.
                m_screen.toast(tr("The draft was promoted but stays on this device as well: %1").arg(e.message()),
                               true);
            }
        });
}

void DraftsController::deleteDraft(const QString &name)
{
    // No owner check: anyone may keep drafts, so anyone may delete one, after a confirmation.
    m_screen.ask(tr("Delete draft?"), tr("“%1” exists only on this device. Deleting it cannot be undone.").arg(name),
                 tr("Delete"), true, [this, name] {
                     bool setAside = false;
                     try {
                         setAside = DraftStore::remove(*m_screen.m_platform.preferences, m_screen.m_beingId, name);
                     } catch (const StoreError &e) {
                         m_screen.toast(notKept(tr("The draft was not deleted:"), e), true);
                         return;
                     }
                     if (setAside)
                         m_screen.toast(tr("The drafts stored for this being could not be read; they "
                                           "were kept aside."),
                                        true);
                     m_screen.toast(tr("Draft deleted"));
                     m_screen.reload();
                 });
}

} // namespace orvane
