#pragma once

#include "platform/platform.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

class NudgeService;

// The nudge settings sheet's starting values.
struct NudgeChoice {
    Q_GADGET
    QML_VALUE_TYPE(nudgeChoice)
    Q_PROPERTY(bool enabled MEMBER enabled)
    // Minutes between nudges.
    Q_PROPERTY(int interval MEMBER interval)
    // Nudges in a row without an answer.
    Q_PROPERTY(int max MEMBER max)
    Q_PROPERTY(QString text MEMBER text)

public:
    bool enabled = false;
    int interval = 0;
    int max = 0;
    QString text;
};

// The being page's nudges: the icon in its header (off, armed or paused,
// with its ring, badge and tooltip) and the settings sheet. The timer itself
// is the NudgeService; a nudge that fires becomes a turn of the conversation.
class SessionNudges : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NudgesController)
    QML_UNCREATABLE("part of the being's page")

    // "off", "armed" or "paused".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)

public:
    using Fire = std::function<QCoro::Task<>(QString)>;

    // The pause notice names the cap: {n} is the nudges allowed in a row.
    static QString pausedText(qint64 cap);
    // The sheet's choices and their labels.
    static const QList<int> &intervalChoices();
    static const QList<int> &capChoices();
    Q_INVOKABLE static QString intervalLabel(int minutes);
    Q_INVOKABLE static QString capLabel(int cap);

    SessionNudges(const QString &beingId, const Platform &platform, Fire fire, QObject *parent);
    ~SessionNudges() override;

    NudgeService *service() const { return m_service; }
    QString state() const;
    double progress() const;
    QString badge() const;
    QString tooltip() const;

    // Armed when the page opens; stopped when it goes.
    void start();
    void stop();
    // The user spoke: the count of nudges in a row starts again.
    void noteUserMessage();

    Q_INVOKABLE orvane::NudgeChoice settings() const;
    // Each change the user makes in the sheet.
    Q_INVOKABLE void commit(bool enabled, int intervalMinutes, int maxConsecutive, const QString &text);
    // Tap: resume when paused, else the settings. Long press: on or off.
    Q_INVOKABLE void tapped();
    Q_INVOKABLE void longPressed();

Q_SIGNALS:
    void changed();
    // The settings sheet should open.
    void settingsRequested();
    // A notice for the page's snack bar.
    void snack(QString text, int ms, bool error);

private:
    NudgeService *m_service = nullptr;
    bool m_saveFailing = false;
};

} // namespace orvane
