/*
 * Backs the form for creating a being: each setter stores a changed value and emits its signal,
 * and the stat setters clamp first. seed() trims the texts and rounds the stats into the BeingSeed
 * for the node. save() checks the required fields and starts _save without awaiting it. _save sets
 * saving, awaits the node's create, then reports by toast and saveFinished and, on success, closes
 * the page with true.
 */
#include "create_screen.h"

#include "services/errors.h"
#include "services/node/being_id.h"

#include <QPointer>

#include <algorithm>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

double clampStat(double v)
{
    // NaN would slip through std::clamp, so it resets to the start value; otherwise 25 becomes 20
    // and -3 becomes 0.
    if (std::isnan(v))
        return CreateScreen::kStatStart;
    return std::clamp(v, CreateScreen::kStatMin, CreateScreen::kStatMax);
}

// Sliders move in whole steps, but a value set from elsewhere may not.
int wholeStat(double v)
{
    // Rounds half away from zero, so 12.5 gives 13, then keeps the result within 0..100.
    return int(std::clamp<long>(std::lround(v), 0, 100));
}

} // namespace

CreateScreen::CreateScreen(OrvaneNode node, Router *router, QObject *parent)
    : QObject(parent), m_node(std::move(node)), m_router(router)
{
}

void CreateScreen::setBeingId(const QString &v)
{
    if (v == m_beingId)
        return;
    m_beingId = v;
    Q_EMIT beingIdChanged();
}

void CreateScreen::setName(const QString &v)
{
    if (v == m_name)
        return;
    m_name = v;
    Q_EMIT nameChanged();
}

void CreateScreen::setCoreIdentity(const QString &v)
{
    if (v == m_coreIdentity)
        return;
    m_coreIdentity = v;
    Q_EMIT coreIdentityChanged();
}

void CreateScreen::setFocus(double v)
{
    v = clampStat(v);
    if (v == m_focus)
        return;
    m_focus = v;
    Q_EMIT focusChanged();
}

void CreateScreen::setWarmth(double v)
{
    v = clampStat(v);
    if (v == m_warmth)
        return;
    m_warmth = v;
    Q_EMIT warmthChanged();
}

void CreateScreen::setOpenness(double v)
{
    v = clampStat(v);
    if (v == m_openness)
        return;
    m_openness = v;
    Q_EMIT opennessChanged();
}

void CreateScreen::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

BeingSeed CreateScreen::seed() const
{
    return BeingSeed{m_name.trimmed(), m_coreIdentity.trimmed(), wholeStat(m_focus), wholeStat(m_warmth),
                     wholeStat(m_openness)};
}

void CreateScreen::save()
{
    if (m_saving)
        return;
    const QString id = normalizeBeingId(m_beingId);
    // Checks the trimmed texts, so an all-space name counts as empty; a refusal leaves saving
    // false.
    if (id.isEmpty() || m_name.trimmed().isEmpty() || m_coreIdentity.trimmed().isEmpty()) {
        m_router->toast(tr("ID, name and the core identity are all required"), true);
        Q_EMIT saveFinished(false);
        return;
    }
    _save(id, seed());
}

QCoro::Task<> CreateScreen::_save(QString id, BeingSeed seed)
{
    // The screen may be deleted while the request is awaited; the router pointer is copied so the
    // toast still works then.
    QPointer self = this;
    Router *router = m_router;
    // Set before the first await, so a second save() returns early while this one runs.
    setSaving(true);
    QString failure;
    try {
        auto request = m_node.create(id, std::move(seed));
        co_await std::move(request);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self) {
        // The user left while the node worked: still say how it went.
        if (failure.isEmpty())
            router->toast(tr("Created %1 (#1)").arg(id));
        else
            router->toast(failure, true);
        co_return;
    }
    if (!failure.isEmpty()) {
        // The form keeps what was typed, so nothing is lost to a refusal.
        setSaving(false);
        router->toast(failure, true);
        Q_EMIT saveFinished(false);
        co_return;
    }
    router->toast(tr("Created %1 (#1)").arg(id));
    Q_EMIT saveFinished(true);
    router->close(this, true);
}

void CreateScreen::back()
{
    m_router->close(this);
}

} // namespace orvane
