#pragma once

#include "platform/platform.h"
#include "screens/assets/media_sheet.h"
#include "screens/router.h"
#include "services/draft_store.h"
#include "services/orvane_node.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

// The file sheet as the view shows it; `open` false when none is.
struct FileSheetView {
    Q_GADGET
    QML_VALUE_TYPE(fileSheetView)
    Q_PROPERTY(bool open MEMBER open)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(bool editable MEMBER editable)
    Q_PROPERTY(QString note MEMBER note)

public:
    bool open = false;
    QString path;
    QString content;
    bool editable = false;
    QString note;
};

// The full-screen picture; `open` false when none is shown.
struct PictureView {
    Q_GADGET
    QML_VALUE_TYPE(pictureView)
    Q_PROPERTY(bool open MEMBER open)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString source MEMBER source)

public:
    bool open = false;
    QString path;
    QString source;
};

// The question waiting for an answer; `asked` false when none is.
struct AssetsQuestion {
    Q_GADGET
    QML_VALUE_TYPE(assetsQuestion)
    Q_PROPERTY(bool asked MEMBER asked)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString text MEMBER text)
    // The yes button's words.
    Q_PROPERTY(QString yes MEMBER yes)
    Q_PROPERTY(bool danger MEMBER danger)

public:
    bool asked = false;
    QString title;
    QString text;
    QString yes;
    bool danger = false;
};

// Everything a being carries besides its conversation: its picture, its
// files, its resources, the changes others proposed, and the drafts this
// device keeps for it. The owner may change all of it; anyone may look, open
// files and keep drafts of their own.
//
// Every wait is followed by a check that the screen still exists; a step
// that ends after the screen closed says nothing. Questions (delete, replace,
// overwrite) are asked through `question` and answered with answer().
class AssetsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AssetsController)
    QML_UNCREATABLE("made by the session screen")

    Q_PROPERTY(QString beingId READ beingId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString initial READ initial CONSTANT)
    Q_PROPERTY(bool isOwner READ isOwner CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY loadingChanged)
    // One map per file: {path, bytes, sizeText, icon, markIcon, markLabel, markColor}.
    Q_PROPERTY(QVariantList files READ files NOTIFY contentChanged)
    // One map per resource: {line (the first line, cut), countText, summary}.
    Q_PROPERTY(QVariantList resources READ resources NOTIFY contentChanged)
    // One map per open proposal (owners only): {id, from, message, summary, author}.
    Q_PROPERTY(QVariantList pending READ pending NOTIFY contentChanged)
    // One map per draft: {name, countText}.
    Q_PROPERTY(QVariantList drafts READ drafts NOTIFY contentChanged)
    Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY contentChanged)
    // The avatar through the app's picture loader, with a cache breaker.
    Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY contentChanged)
    // The same picture uncut, for the full view.
    Q_PROPERTY(QString avatarFullSource READ avatarFullSource NOTIFY contentChanged)
    // "Opening {path}…" while a file is read; empty otherwise.
    Q_PROPERTY(QString opening READ opening NOTIFY openingChanged)
    // A change to the being is on its way: the buttons that start another wait.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(orvane::FileSheetView fileSheet READ fileSheet NOTIFY fileSheetChanged)
    Q_PROPERTY(orvane::PictureView picture READ picture NOTIFY pictureChanged)
    // The media sheet's controller while one plays; null otherwise.
    Q_PROPERTY(QObject *media READ mediaObject NOTIFY mediaChanged)
    // Where the picture chooser opens: the user's pictures, else home.
    Q_PROPERTY(QUrl pictureFolder READ pictureFolder CONSTANT)
    Q_PROPERTY(orvane::AssetsQuestion question READ question NOTIFY questionChanged)

public:
    // Files larger than these are not read at all, by what they open as.
    static constexpr qint64 kTextCap = 2 * 1024 * 1024;
    static constexpr qint64 kImageCap = 16 * 1024 * 1024;
    static constexpr qint64 kMediaCap = 32 * 1024 * 1024;

    AssetsScreen(Platform platform, OrvaneNode node, QString beingId, bool owner, QString name, Router *router,
                 QObject *parent = nullptr);
    ~AssetsScreen() override;

    // ---- rules the views and tests share ----
    // Why a file path (or, with `noun` "name", a draft name) cannot be used,
    // or empty when it can: no control characters or backslash, no leading
    // or trailing "/", no empty, "." or ".." part, at most 255 characters.
    static QString pathProblem(const QString &path, const QString &noun = QStringLiteral("path"));
    // Why a resource address cannot be fetched, or empty: it must be an
    // absolute http or https address with a host.
    static QString urlProblem(const QString &url);
    // `text` when it has at most `limit` characters (user-perceived ones:
    // an emoji is one), else its first `keep` characters and "…".
    static QString cut(const QString &text, int limit, int keep);
    // What a file opens as: "image", "audio", "video" or "text".
    static QString kindOf(const QString &path, bool image);
    // The size cap for that kind.
    static qint64 capFor(const QString &kind);
    // The mark of who wrote a file's last version, from its `by` member:
    // {icon, label, color}, empty for none.
    static QVariantMap provenanceOf(const FileAuthor &by);

    QString beingId() const { return m_beingId; }
    QString title() const { return m_name + QStringLiteral(" · files"); }
    QString initial() const;
    bool isOwner() const { return m_owner; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QVariantList files() const;
    QVariantList resources() const;
    QVariantList pending() const;
    QVariantList drafts() const;
    bool hasAvatar() const;
    QString avatarSource() const;
    QString avatarFullSource() const;
    QString avatarUrl() const;
    qint64 avatarVersion() const { return m_avatarVersion; }
    QString opening() const { return m_opening; }
    bool working() const { return m_working; }
    FileSheetView fileSheet() const;
    PictureView picture() const;
    QObject *mediaObject() const;
    MediaSheet *media() const { return m_media; }
    AssetsQuestion question() const;
    static QUrl pictureFolder();
    const DraftStore::Drafts &draftList() const { return m_drafts; }
    const QList<FileEntry> &fileList() const { return m_files; }

    // ---- actions ----
    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openFile(const QString &path);
    Q_INVOKABLE void closeFileSheet();
    // Writes the file sheet's edited text (owners, editable files only).
    Q_INVOKABLE void saveFile(const QString &text);
    Q_INVOKABLE void copyContent();
    Q_INVOKABLE void shareContent();
    // Asks, then deletes the file on the node.
    Q_INVOKABLE void deleteFile(const QString &path);
    Q_INVOKABLE void closePicture();
    Q_INVOKABLE void closeMedia();
    Q_INVOKABLE void approve(const QString &proposalId);
    // Asks, then rejects.
    Q_INVOKABLE void reject(const QString &proposalId);
    // The picture the user chose (a file path or a file: URL).
    Q_INVOKABLE void setAvatarFromFile(const QUrl &file);
    // The add dialogs: each returns why it cannot go ahead (the dialog stays
    // open with that line) or empty when it has started.
    Q_INVOKABLE QString createFile(const QString &path, const QString &contents);
    Q_INVOKABLE QString addResource(const QString &title, const QString &text, const QString &url);
    Q_INVOKABLE QString saveDraft(const QString &name, const QString &content);
    Q_INVOKABLE void promoteDraft(const QString &name);
    // Asks first: a draft exists nowhere else.
    Q_INVOKABLE void deleteDraft(const QString &name);
    // The answer to `question`.
    Q_INVOKABLE void answer(bool yes);

    // Sample state for the screenshot command, no network.
    void _loadSample(const BeingInfo &info, const QList<Proposal> &proposals);
    void _showSampleFile(const QString &path, const QString &content, bool editable);
    void _showSampleMedia(MediaSheet *sheet);

Q_SIGNALS:
    void loadingChanged();
    void contentChanged();
    void openingChanged();
    void workingChanged();
    void fileSheetChanged();
    void pictureChanged();
    void mediaChanged();
    void questionChanged();
    // A load ended (tests wait on it).
    void loadFinished();
    // An action ended: its name ("open", "save", "delete", "approve",
    // "reject", "avatar", "create", "resource", "promote") and whether it did
    // what it set out to do.
    void actionFinished(const QString &action, bool ok);

private:
    // The sheet as shown (its content as opened: what Copy and Share hand
    // on, what a save compares with), and how the node stored the file.
    struct SheetState : FileSheetView {
        QString enc;
    };

    // One change on the node, ended alike: `working` while it runs; then the
    // step's own words, `onDone` and a reload, or the failure's text.
    using ChangeStep = std::function<QCoro::Task<QString>(OrvaneNode node, QString beingId)>;
    QCoro::Task<> runChange(QString action, ChangeStep step, std::function<void()> onDone = {});

    QCoro::Task<> _load();
    QCoro::Task<> _openFile(QString path);
    QCoro::Task<> _saveFile(QString path, QString text, QString opened, bool confirmed);
    QCoro::Task<> _deleteFile(QString path);
    QCoro::Task<> _approve(QString id);
    QCoro::Task<> _reject(QString proposalId);
    QCoro::Task<> _setAvatar(QString file);
    QCoro::Task<> _createFile(QString path, QString contents);
    QCoro::Task<> _addResource(QString title, QString text, QString url);
    QCoro::Task<> _promoteDraft(QString name);
    QCoro::Task<> _share(QString text, QString subject);

    void ask(QString title, QString text, QString yes, bool danger, std::function<void()> onYes);
    void toast(const QString &message, bool err = false);
    void setLoading(bool on);
    void setWorking(bool on);
    void setOpening(const QString &path);
    void setSheet(SheetState sheet);
    void showMedia(const QString &path, QByteArray bytes);
    void readDrafts();
    void finish(const QString &action, bool ok);
    // A change that failed: its own text as an error toast.
    void failed(const QString &action, const std::exception &e);
    bool hasFile(const QString &path) const;
    QString authorOf(const QString &proposalId, const QString &fallback) const;

    Platform m_platform;
    OrvaneNode m_node;
    QString m_beingId;
    bool m_owner;
    QString m_name;
    Router *m_router;

    bool m_loading = true;
    QString m_error;
    QList<FileEntry> m_files;
    QList<ResourceEntry> m_resources;
    QList<Proposal> m_pending;
    DraftStore::Drafts m_drafts;
    bool m_draftsSetAsideTold = false;
    qint64 m_avatarVersion;
    QString m_opening;
    bool m_working = false;
    SheetState m_sheet;
    PictureView m_picture;
    QPointer<MediaSheet> m_media;
    AssetsQuestion m_question;
    std::function<void()> m_onYes;
    // Only the newest load may change what is shown.
    int m_loadGeneration = 0;
    // Bumped when a file opens or its sheet closes: a read that ends for an
    // earlier one shows nothing.
    int m_openGeneration = 0;
};

} // namespace orvane
