/*
 * Reads, writes and removes one JSON record of the user's chosen language-model provider, key and
 * optional model, kept under a single secure-store key, and lists the providers the settings
 * screen offers. `record` builds the object that `save` serializes. `load` turns the stored text
 * back into an object, and `loadFields` reduces that object to three texts. Each call goes to the
 * store afresh; the only state kept between calls is the static provider list.
 */
#include "brain_config.h"
#include "services/node/json_answer.h"

#include "services/account/orvane_identity.h"

#include <QCoreApplication>

namespace orvane {

using nlohmann::ordered_json;

// The titles and lines are in English; the screen shows them translated
// (context "BrainConfig").
const QList<BrainConfig::Provider> &BrainConfig::providers()
{
    // Built once on first call and kept for the program's life, so the returned reference stays
    // valid. QT_TRANSLATE_NOOP only marks the texts for extraction; they stay untranslated here.
    static const QList<Provider> list = {
        {QStringLiteral("pollinations"),
         QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Pollinations (your BYOP key)")),
         QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Your own Pollinations key — also powers image generation."))},
        {QStringLiteral("openai"), QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "OpenAI (your key)")),
         QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Direct to OpenAI with your key."))},
        {QStringLiteral("anthropic"), QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Anthropic / Claude (your key)")),
         QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Direct to Anthropic with your key."))},
        {QStringLiteral("gemini"), QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Google Gemini (your key)")),
         QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Direct to Gemini with your key."))},
        {QStringLiteral("grok"), QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "xAI Grok (your key)")),
         QStringLiteral(QT_TRANSLATE_NOOP("BrainConfig", "Direct to Grok with your key."))},
    };
    return list;
}

ordered_json BrainConfig::record(const QString &provider, const QString &token, const QString &model)
{
    ordered_json out = ordered_json::object();
    // The provider name is stored as given, neither trimmed nor checked against `providers()`.
    out["provider"] = provider.toStdString();
    // Whitespace-only input counts as absent: a token of "   " trims to empty, so no `token`
    // member is written.
    const QString t = token.trimmed();
    if (!t.isEmpty())
        out["token"] = t.toStdString();
    const QString m = model.trimmed();
    if (!m.isEmpty())
        out["model"] = m.toStdString();
    return out;
}

QCoro::Task<std::optional<ordered_json>> BrainConfig::load(SecureStorePtr store)
{
    auto read = store->read(keys::brainConfig);
    // Nothing here catches, so an exception thrown by the store read passes straight out to
    // whoever awaits `load`.
    const std::optional<QString> text = co_await read;
    if (!text)
        co_return std::nullopt;
    // Parsed without exceptions: anything unreadable is simply "no record".
    std::optional<ordered_json> parsed = tryParseOutsideJson(text->toStdString());
    // Valid JSON that is not an object, such as `[1]` or a bare string, is treated the same as no
    // record.
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    co_return parsed;
}

QCoro::Task<std::optional<BrainConfig::Fields>> BrainConfig::loadFields(SecureStorePtr store)
{
    auto loading = load(std::move(store));
    const std::optional<ordered_json> record = co_await loading;
    if (!record)
        co_return std::nullopt;
    // Each of the three members is looked up on its own by name, so a record that holds only
    // `provider` still gives a Fields value.
    co_return Fields{textMember(*record, "provider"), textMember(*record, "token"), textMember(*record, "model")};
}

QCoro::Task<> BrainConfig::save(SecureStorePtr store, QString provider, QString token, QString model)
{
    // Every member is built from QString, so the text is valid UTF-8 and
    // dump() cannot throw here.
    const QString text = QString::fromStdString(record(provider, token, model).dump());
    // The new text replaces the whole stored record and nothing is merged: calling `save` with an
    // empty model drops a model stored earlier.
    auto write = store->write(keys::brainConfig, text);
    co_await write;
}

QCoro::Task<> BrainConfig::clear(SecureStorePtr store)
{
    // Removes the record as a whole, token included, rather than clearing single members.
    auto remove = store->remove(keys::brainConfig);
    co_await remove;
}

} // namespace orvane
