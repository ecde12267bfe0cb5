#pragma once

#include "screens/router.h"
#include "services/node/orvane_node.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The form that creates a new being: its id, name, core identity and three
// personality values. Closes with true once the node has created it.
class CreateScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CreateController)
    QML_UNCREATABLE("made by the hub")

    Q_PROPERTY(QString beingId READ beingId WRITE setBeingId NOTIFY beingIdChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString coreIdentity READ coreIdentity WRITE setCoreIdentity NOTIFY coreIdentityChanged)
    Q_PROPERTY(double focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(double warmth READ warmth WRITE setWarmth NOTIFY warmthChanged)
    Q_PROPERTY(double openness READ openness WRITE setOpenness NOTIFY opennessChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    static constexpr double kStatMin = 0;
    static constexpr double kStatMax = 20;
    static constexpr double kStatStart = 12;

    CreateScreen(OrvaneNode node, Router *router, QObject *parent = nullptr);

    QString beingId() const { return m_beingId; }
    void setBeingId(const QString &v);
    QString name() const { return m_name; }
    void setName(const QString &v);
    QString coreIdentity() const { return m_coreIdentity; }
    void setCoreIdentity(const QString &v);
    double focus() const { return m_focus; }
    void setFocus(double v);
    double warmth() const { return m_warmth; }
    void setWarmth(double v);
    double openness() const { return m_openness; }
    void setOpenness(double v);
    bool saving() const { return m_saving; }

    // The seed that `create` sends for the current form.
    BeingSeed seed() const;

    Q_INVOKABLE void save();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void beingIdChanged();
    void nameChanged();
    void coreIdentityChanged();
    void focusChanged();
    void warmthChanged();
    void opennessChanged();
    void savingChanged();
    // A save attempt ended (refused, failed or done); tests wait on it.
    void saveFinished(bool ok);

private:
    QCoro::Task<> _save(QString id, BeingSeed seed);
    void setSaving(bool saving);

    OrvaneNode m_node;
    Router *m_router;
    QString m_beingId;
    QString m_name;
    QString m_coreIdentity;
    double m_focus = kStatStart;
    double m_warmth = kStatStart;
    double m_openness = kStatStart;
    bool m_saving = false;
};

} // namespace orvane
