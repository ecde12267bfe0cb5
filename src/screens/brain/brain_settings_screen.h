#pragma once

#include "platform/platform.h"
#include "screens/gadget_list.h"
#include "screens/router.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// One model provider the user can choose.
struct ProviderChoice {
    Q_GADGET
    // The value stored with the key.
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString title MEMBER title)
    // The explanation under the title.
    Q_PROPERTY(QString line MEMBER line)

public:
    QString name;
    QString title;
    QString line;
};

// Where the user's beings think: the provider, the user's own API key for it
// and a model, saved on the device with BrainConfig. For Pollinations the
// connection screen fetches the key through the browser instead.
//
// The key and model fields belong to each provider: switching provider shows
// that provider's own key and model (as loaded or last typed), so a key is
// never saved under a provider it was not meant for.
class BrainSettingsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrainSettingsController)
    QML_UNCREATABLE("made by the settings screen")

    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY providerChanged)
    // The choices, in the order the screen lists them.
    Q_PROPERTY(orvane::GadgetListModel *providers READ providersModel CONSTANT)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY fieldsChanged)
    Q_PROPERTY(QString modelText READ modelText WRITE setModelText NOTIFY fieldsChanged)
    Q_PROPERTY(QString keyHint READ keyHint NOTIFY providerChanged)
    Q_PROPERTY(QString modelHint READ modelHint NOTIFY providerChanged)
    Q_PROPERTY(bool isPollinations READ isPollinations NOTIFY providerChanged)
    // The dropdown's entries and which one shows (see modelChoices()).
    Q_PROPERTY(QStringList modelChoices READ modelChoices NOTIFY fieldsChanged)
    Q_PROPERTY(int modelIndex READ modelIndex NOTIFY fieldsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // Whether this build can fetch a key through the browser.
    Q_PROPERTY(bool connectAvailable READ connectAvailable CONSTANT)
    // A brain record is stored now (else the node's default brain is in use).
    Q_PROPERTY(bool hasStoredBrain READ hasStoredBrain NOTIFY storedChanged)

public:
    static const QStringList &pollinationsModels();
    static QString keyHintFor(const QString &provider);
    static QString modelHintFor(const QString &provider);

    BrainSettingsScreen(Platform platform, Router *router, QObject *parent = nullptr);

    QString provider() const { return m_provider; }
    // Chooses a provider; its own key and model come into the fields.
    void setProvider(const QString &name);
    GadgetListModel *providersModel() { return &m_providers; }
    QString keyText() const { return m_fields.value(m_provider).key; }
    void setKeyText(const QString &text);
    QString modelText() const { return m_fields.value(m_provider).model; }
    void setModelText(const QString &text);
    QString keyHint() const { return keyHintFor(m_provider); }
    QString modelHint() const { return modelHintFor(m_provider); }
    bool isPollinations() const;
    // The five Pollinations models, and after them the model in the field
    // when it is none of them (a model saved elsewhere stays visible and is
    // what SAVE BRAIN keeps).
    QStringList modelChoices() const;
    int modelIndex() const;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool connectAvailable() const;
    bool hasStoredBrain() const { return m_hasStored; }

    // Picks an entry of modelChoices.
    Q_INVOKABLE void pickModel(int index);
    Q_INVOKABLE void save();
    // Opens the connection screen; a key it returns is saved at once.
    Q_INVOKABLE void connectPollinations();
    // Removes the stored brain record: the node's default brain thinks.
    Q_INVOKABLE void useNodeBrain();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void providerChanged();
    void fieldsChanged();
    void loadingChanged();
    void savingChanged();
    void storedChanged();
    // Tests wait on these.
    void loadFinished();
    void saveFinished(bool ok);
    void connectFinished(bool saved);
    void clearFinished(bool ok);

private:
    struct Fields {
        QString key;
        QString model;
    };

    QCoro::Task<> _load();
    QCoro::Task<> _save(QString provider, QString key, QString model);
    QCoro::Task<> _connect();
    QCoro::Task<> _clear();
    void setLoading(bool on);
    void setSaving(bool on);
    void setHasStored(bool on);
    // The model a save stores for `provider` given the field's text.
    static QString modelToSave(const QString &provider, const QString &fieldText);

    Platform m_platform;
    GadgetList<ProviderChoice> m_providers{this};
    Router *m_router;
    QString m_provider = QStringLiteral("pollinations");
    QHash<QString, Fields> m_fields;
    bool m_loading = true;
    bool m_saving = false;
    bool m_hasStored = false;
};

} // namespace orvane
