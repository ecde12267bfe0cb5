/*
 * Runs a being's assets page: it builds five child controllers that act through it, loads the
 * being's info, and hands each controller its list. A load reads beingInfo and then, for the owner
 * only, the proposal list; a generation number drops results from loads that a newer one has
 * replaced. runChange wraps each change step with the shared `working` flag, a toast,
 * actionFinished and a reload. ask() and answer() hold one pending confirmation with its callback.
 */
#include "assets_screen.h"

#include "screens/attempt.h"
#include "screens/avatar_initial.h"

namespace orvane {

AssetsScreen::AssetsScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, QString name,
                           Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_node(std::move(node)), m_beingId(std::move(beingId)),
      m_owner(owner), m_name(std::move(name)), m_router(router), m_files(new FilesController(*this)),
      m_resources(new ResourcesController(*this)), m_proposals(new ProposalsController(*this)),
      m_drafts(new DraftsController(*this)), m_avatar(new AvatarController(*this))
{
    // Without a router no load starts, and `loading` stays at its initial true.
    if (m_router)
        reload();
}

QString AssetsScreen::initial() const
{
    const QString first = avatarInitial(m_name);
    return first.isEmpty() ? QStringLiteral("?") : first;
}

// ---- what the parts share ----

void AssetsScreen::toast(const QString &message, bool err)
{
    if (m_router)
        m_router->toast(message, err);
}

void AssetsScreen::setLoading(bool on)
{
    // Emits only on a real change, so repeated calls do not re-notify views.
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void AssetsScreen::setWorking(bool on)
{
    if (m_working == on)
        return;
    m_working = on;
    Q_EMIT workingChanged();
}

void AssetsScreen::finish(const QString &action, bool ok)
{
    Q_EMIT actionFinished(action, ok);
}

void AssetsScreen::failed(const QString &action, const QString &error)
{
    // `working` is cleared before the toast and finish, so buttons come back before listeners of
    // actionFinished run.
    setWorking(false);
    toast(error, true);
    finish(action, false);
}

void AssetsScreen::ask(QString title, QString text, QString yes, bool danger, std::function<void()> onYes)
{
    m_question = AssetsQuestion{true, std::move(title), std::move(text), std::move(yes), danger};
    m_onYes = std::move(onYes);
    Q_EMIT questionChanged();
}

void AssetsScreen::answer(bool yes)
{
    if (!m_question.asked)
        return;
    // The callback is moved out and the question cleared before it runs, so onYes may call ask()
    // again without having its new question wiped.
    std::function<void()> onYes = std::move(m_onYes);
    m_onYes = nullptr;
    m_question = {};
    Q_EMIT questionChanged();
    if (yes && onYes)
        onYes();
}

QCoro::Task<> AssetsScreen::runChange(QString action, ChangeStep step, std::function<void()> onDone)
{
    QPointer self = this;
    setWorking(true);
    // The step gets the node and the being by value: it may still be
    // running when the screen has gone.
    auto running = attempt(step(m_node, m_beingId));
    const Outcome<QString> done = co_await running;
    if (!self)
        co_return;
    if (!done) {
        failed(action, done.error());
        co_return;
    }
    // On success: clear working, run onDone, toast the step's own text, report ok, then reload to
    // show what changed.
    setWorking(false);
    if (onDone)
        onDone();
    toast(*done);
    finish(action, true);
    reload();
}

// ---- loading ----

void AssetsScreen::reload()
{
    _load();
}

void AssetsScreen::back()
{
    if (m_router)
        m_router->close(this);
}

QCoro::Task<> AssetsScreen::_load()
{
    QPointer self = this;
    // Each load takes a new number; if load 1 is still waiting when reload starts load 2, load 1
    // resumes and sees 1 ≠ 2, so it changes nothing.
    const int generation = ++m_loadGeneration;
    setLoading(true);
    const OrvaneNode node = m_node;
    const QString id = m_beingId;
    auto reading = attempt(node.beingInfo(id));
    const Outcome<BeingInfo> info = co_await reading;
    if (!self || generation != m_loadGeneration)
        co_return;
    if (!info) {
        // show() is skipped, so the parts keep their previous lists; loadingChanged also carries
        // `error`, so it is emitted even though the flag is set directly.
        m_error = info.error();
        m_loading = false;
        Q_EMIT loadingChanged();
        Q_EMIT loadFinished();
        co_return;
    }
    QList<Proposal> proposals;
    // Only the owner reads proposals, so a proposer or viewer shows an empty proposal list.
    if (m_owner) {
        auto listing = attempt(node.prList(id));
        Outcome<QList<Proposal>> listed = co_await listing;
        if (!self || generation != m_loadGeneration)
            co_return;
        // The list failing alone is not worth a word.
        if (listed)
            proposals = std::move(*listed);
    }
    show(*info, proposals);
    Q_EMIT loadFinished();
}

void AssetsScreen::show(const BeingInfo &info, const QList<Proposal> &proposals)
{
    // Every part's list is replaced together, and the error is cleared before the one
    // loadingChanged that updates both `loading` and `error`.
    m_drafts->read();
    m_files->setEntries(info.files);
    m_resources->setEntries(info.resources);
    m_proposals->setEntries(proposals);
    m_error.clear();
    m_loading = false;
    Q_EMIT loadingChanged();
}

} // namespace orvane
