#pragma once

#include "screens/gadget_list.h"
#include "services/files/draft_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AssetsScreen;

// One draft as the list shows it.
struct DraftRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    // "{n} chars · draft, not shared".
    Q_PROPERTY(QString countText MEMBER countText)

public:
    QString name;
    QString countText;
};

// The drafts this device keeps for the being: texts that leave it only when
// the owner promotes one to a file. Anyone may keep drafts. Part of the
// files page (AssetsScreen).
class DraftsController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DraftsController)
    QML_UNCREATABLE("part of the files page")

    // One row per draft (DraftRow).
    Q_PROPERTY(orvane::GadgetListModel *list READ list CONSTANT)

public:
    explicit DraftsController(AssetsScreen &screen);

    GadgetList<DraftRow> *list() const { return m_list; }
    // Reads the drafts from the store again (told once when unreadable).
    void read();

    // The new draft dialog: why it cannot go ahead (the dialog stays open
    // with that line and the text) or empty when it has started. A draft
    // the device cannot keep (a full disk) is one such reason; after the
    // replace question it comes back through keepEditing.
    Q_INVOKABLE QString saveDraft(const QString &name, const QString &content);
    Q_INVOKABLE void promoteDraft(const QString &name);
    // Asks first: a draft exists nowhere else.
    Q_INVOKABLE void deleteDraft(const QString &name);

Q_SIGNALS:
    // A draft that could not be kept after the dialog had closed: the view
    // opens it again with the text and the reason.
    void keepEditing(const QString &name, const QString &content, const QString &reason);

private:
    // Keeps the draft; the reason it could not (also toasted), else empty.
    QString store(const QString &name, const QString &content);
    QCoro::Task<> _promoteDraft(QString name);
    DraftStore::Drafts stored() const;

    AssetsScreen &m_screen;
    GadgetList<DraftRow> *m_list;
    bool m_setAsideTold = false;
};

} // namespace orvane
