#include "brain_settings_screen.h"

#include <QCoreApplication>

#include "connect_screen.h"
#include "services/brain/brain_config.h"
#include "services/brain/provider_connection.h"
#include "services/errors.h"

#include <QPointer>

namespace orvane {

namespace {

const QString kPollinations = QStringLiteral("pollinations");
const QString kDefaultPollinationsModel = QStringLiteral("openai");

} // namespace

const QStringList &BrainSettingsScreen::pollinationsModels()
{
    static const QStringList models = {QStringLiteral("openai"), QStringLiteral("openai-fast"),
                                       QStringLiteral("openai-large"), QStringLiteral("mistral"),
                                       QStringLiteral("deepseek")};
    return models;
}

QString BrainSettingsScreen::keyHintFor(const QString &provider)
{
    if (provider == kPollinations)
        return tr("your Pollinations BYOP key");
    if (provider == QLatin1String("gemini"))
        return tr("your Google AI Studio key");
    if (provider == QLatin1String("openai"))
        return tr("your OpenAI API key (sk-…)");
    if (provider == QLatin1String("anthropic"))
        return tr("your Anthropic API key (sk-ant-…)");
    if (provider == QLatin1String("grok"))
        return tr("your xAI API key (xai-…)");
    return tr("api key");
}

QString BrainSettingsScreen::modelHintFor(const QString &provider)
{
    QString hint = tr("model");
    if (provider == QLatin1String("openai"))
        hint = tr("%1 (default)").arg(QStringLiteral("gpt-4o-mini"));
    else if (provider == QLatin1String("anthropic"))
        hint = tr("%1 (default)").arg(QStringLiteral("claude-haiku-4-5-20251001"));
    else if (provider == QLatin1String("gemini"))
        hint = tr("%1 (default)").arg(QStringLiteral("gemini-2.0-flash"));
    else if (provider == QLatin1String("grok"))
        hint = tr("%1 (default)").arg(QStringLiteral("grok-2"));
    return tr("%1 — leave blank for default").arg(hint);
}

QString BrainSettingsScreen::modelToSave(const QString &provider, const QString &fieldText)
{
    const QString model = fieldText.trimmed();
    if (model.isEmpty() && provider == kPollinations)
        return kDefaultPollinationsModel;
    return model;
}

BrainSettingsScreen::BrainSettingsScreen(Platform platform, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_router(router)
{
    // The dropdown shows a model even before anything is loaded or picked.
    m_fields[kPollinations].model = kDefaultPollinationsModel;
    QList<ProviderChoice> choices;
    for (const auto &p : BrainConfig::providers())
        choices.append(ProviderChoice{p.name, QCoreApplication::translate("BrainConfig", p.title.toUtf8().constData()),
                                      QCoreApplication::translate("BrainConfig", p.line.toUtf8().constData())});
    m_providers.reset(std::move(choices));
    _load();
}

void BrainSettingsScreen::setProvider(const QString &name)
{
    if (name == m_provider || name.isEmpty())
        return;
    m_provider = name;
    Q_EMIT providerChanged();
    Q_EMIT fieldsChanged();
}

void BrainSettingsScreen::setKeyText(const QString &text)
{
    if (text == keyText())
        return;
    m_fields[m_provider].key = text;
    Q_EMIT fieldsChanged();
}

void BrainSettingsScreen::setModelText(const QString &text)
{
    if (text == modelText())
        return;
    m_fields[m_provider].model = text;
    Q_EMIT fieldsChanged();
}

bool BrainSettingsScreen::isPollinations() const
{
    return m_provider == kPollinations;
}

QStringList BrainSettingsScreen::modelChoices() const
{
    QStringList choices = pollinationsModels();
    const QString current = modelText().trimmed();
    if (!current.isEmpty() && !choices.contains(current))
        choices.append(current);
    return choices;
}

int BrainSettingsScreen::modelIndex() const
{
    // An empty field saves the default, so the default is what shows.
    const int index = int(modelChoices().indexOf(modelToSave(kPollinations, modelText())));
    return std::max(index, 0);
}

void BrainSettingsScreen::pickModel(int index)
{
    const QStringList choices = modelChoices();
    if (index >= 0 && index < choices.size())
        setModelText(choices[index]);
}

bool BrainSettingsScreen::connectAvailable() const
{
    return providerConnectionConfigured();
}

void BrainSettingsScreen::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void BrainSettingsScreen::setSaving(bool on)
{
    if (on == m_saving)
        return;
    m_saving = on;
    Q_EMIT savingChanged();
}

void BrainSettingsScreen::setHasStored(bool on)
{
    if (on == m_hasStored)
        return;
    m_hasStored = on;
    Q_EMIT storedChanged();
}

QCoro::Task<> BrainSettingsScreen::_load()
{
    QPointer self = this;
    Router *router = m_router;
    std::optional<BrainConfig::Fields> record;
    QString failure;
    try {
        auto load = BrainConfig::loadFields(m_platform.secureStore);
        record = co_await load;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty())
        router->toast(failure, true);
    if (!self)
        co_return;
    if (record) {
        QString provider = record->provider;
        // The node's own brain is not a choice here; Pollinations stands in.
        if (provider.isEmpty() || provider == QLatin1String("node"))
            provider = kPollinations;
        Fields &fields = m_fields[provider];
        fields.key = record->token;
        const QString model = record->model;
        fields.model = model.isEmpty() && provider == kPollinations ? kDefaultPollinationsModel : model;
        m_provider = provider;
        Q_EMIT providerChanged();
        Q_EMIT fieldsChanged();
    }
    setHasStored(record.has_value());
    setLoading(false);
    Q_EMIT loadFinished();
}

void BrainSettingsScreen::save()
{
    if (m_saving || m_loading)
        return;
    setSaving(true);
    const QString model = modelToSave(m_provider, modelText());
    if (keyText().trimmed().isEmpty()) {
        setSaving(false);
        m_router->toast(tr("This brain needs your own API key"), true);
        Q_EMIT saveFinished(false);
        return;
    }
    _save(m_provider, keyText(), model);
}

QCoro::Task<> BrainSettingsScreen::_save(QString provider, QString key, QString model)
{
    QPointer self = this;
    Router *router = m_router;
    QString failure;
    try {
        auto write = BrainConfig::save(m_platform.secureStore, provider, key, model);
        co_await write;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        router->toast(failure, true);
        if (self) {
            setSaving(false);
            Q_EMIT saveFinished(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    setHasStored(true);
    router->toast(tr("Brain saved"));
    Q_EMIT saveFinished(true);
    // `saving` stays set: the page is on its way out.
    router->close(this);
}

void BrainSettingsScreen::connectPollinations()
{
    if (m_saving || m_loading || !isPollinations() || !connectAvailable())
        return;
    _connect();
}

QCoro::Task<> BrainSettingsScreen::_connect()
{
    QPointer self = this;
    Router *router = m_router;
    auto *screen = new ConnectScreen(m_platform, router);
    auto shown = router->push(Route::Connect, screen);
    const QVariant result = co_await shown;
    const QString key = result.toString();
    if (!self || key.isEmpty())
        co_return;
    // The key is the user's now: it is kept at once with the model the
    // dropdown shows, and only then is the user told it is saved. A key
    // that could not be kept stays in the field for SAVE BRAIN.
    m_fields[kPollinations].key = key;
    Q_EMIT fieldsChanged();
    if (m_saving) {
        Q_EMIT connectFinished(false);
        co_return;
    }
    setSaving(true);
    const QString model = modelToSave(kPollinations, m_fields.value(kPollinations).model);
    QString failure;
    try {
        auto write = BrainConfig::save(m_platform.secureStore, kPollinations, key, model);
        co_await write;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure.isEmpty())
        router->toast(tr("Connected — your key is saved on this device"));
    else
        router->toast(failure, true);
    if (!self)
        co_return;
    setSaving(false);
    if (failure.isEmpty())
        setHasStored(true);
    Q_EMIT connectFinished(failure.isEmpty());
}

void BrainSettingsScreen::useNodeBrain()
{
    if (m_saving || m_loading)
        return;
    _clear();
}

QCoro::Task<> BrainSettingsScreen::_clear()
{
    QPointer self = this;
    Router *router = m_router;
    setSaving(true);
    QString failure;
    try {
        auto remove = BrainConfig::clear(m_platform.secureStore);
        co_await remove;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        router->toast(failure, true);
        if (self) {
            setSaving(false);
            Q_EMIT clearFinished(false);
        }
        co_return;
    }
    router->toast(tr("Your beings now think with the node’s default brain"));
    if (!self)
        co_return;
    // Nothing of the removed key stays on the screen either.
    m_fields.clear();
    m_fields[kPollinations].model = kDefaultPollinationsModel;
    m_provider = kPollinations;
    Q_EMIT providerChanged();
    Q_EMIT fieldsChanged();
    setHasStored(false);
    setSaving(false);
    Q_EMIT clearFinished(true);
}

void BrainSettingsScreen::back()
{
    m_router->close(this);
}

} // namespace orvane
