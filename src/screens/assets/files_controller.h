#pragma once

#include "screens/assets/media_sheet.h"
#include "screens/gadget_list.h"
#include "services/node/orvane_node.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AssetsScreen;

// One file of the being as its list shows it.
struct FileRow {
    Q_GADGET
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(qint64 bytes MEMBER bytes)
    // "{n} bytes".
    Q_PROPERTY(QString sizeText MEMBER sizeText)
    // What it opens as: description, image, music_note or movie.
    Q_PROPERTY(QString icon MEMBER icon)
    // Who wrote its last version (AssetsRules::provenanceOf); empty for none.
    Q_PROPERTY(QString markIcon MEMBER markIcon)
    Q_PROPERTY(QString markLabel MEMBER markLabel)
    Q_PROPERTY(QString markColor MEMBER markColor)

public:
    QString path;
    qint64 bytes = 0;
    QString sizeText;
    QString icon;
    QString markIcon;
    QString markLabel;
    QString markColor;
};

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

// The being's files: the list, and a file opened as text (the file sheet),
// as a picture or in the media player; the owner writes, creates and
// deletes them. Part of the files page (AssetsScreen), which asks its
// questions, runs its changes and reloads the list.
class FilesController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilesController)
    QML_UNCREATABLE("part of the files page")

    // One row per file (FileRow).
    Q_PROPERTY(orvane::GadgetListModel *list READ list CONSTANT)
    // "Opening {path}…" while a file is read; empty otherwise.
    Q_PROPERTY(QString opening READ opening NOTIFY openingChanged)
    Q_PROPERTY(orvane::FileSheetView fileSheet READ fileSheet NOTIFY fileSheetChanged)
    Q_PROPERTY(orvane::PictureView picture READ picture NOTIFY pictureChanged)
    // The media sheet's controller while one plays; null otherwise.
    Q_PROPERTY(orvane::MediaSheet *media READ media NOTIFY mediaChanged)

public:
    explicit FilesController(AssetsScreen &screen);
    ~FilesController() override;

    GadgetList<FileRow> *list() const { return m_list; }
    const QList<FileEntry> &entries() const { return m_entries; }
    void setEntries(QList<FileEntry> entries);
    bool hasFile(const QString &path) const;
    QString opening() const { return m_opening; }
    FileSheetView fileSheet() const { return m_sheet; }
    PictureView picture() const { return m_picture; }
    MediaSheet *media() const { return m_media; }

    Q_INVOKABLE void openFile(const QString &path);
    Q_INVOKABLE void closeFileSheet();
    // Writes the file sheet's edited text (owners, editable files only).
    Q_INVOKABLE void saveFile(const QString &text);
    Q_INVOKABLE void copyContent();
    Q_INVOKABLE void shareContent();
    // Asks, then deletes the file on the node (a proposer: proposes it).
    Q_INVOKABLE void deleteFile(const QString &path);
    // A proposer's edit of the open file, sent to the owner with `message`
    // (a plain one when empty).
    Q_INVOKABLE void proposeEdit(const QString &text, const QString &message);
    Q_INVOKABLE void closePicture();
    Q_INVOKABLE void closeMedia();
    // The new file dialog: why it cannot go ahead (the dialog stays open
    // with that line) or empty when it has started.
    // A proposer's new file goes to the owner as a proposal, with `message`.
    Q_INVOKABLE QString createFile(const QString &path, const QString &contents, const QString &message = {});

Q_SIGNALS:
    // The list was replaced.
    void entriesChanged();
    void openingChanged();
    void fileSheetChanged();
    void pictureChanged();
    void mediaChanged();

private:
    // The sheet as shown (its content as opened: what Copy and Share hand
    // on, what a save compares with), and how the node stored the file.
    struct SheetState : FileSheetView {
        QString enc;
    };

    QCoro::Task<> _openFile(QString path);
    QCoro::Task<> _saveFile(QString path, QString text, QString opened, bool confirmed);
    QCoro::Task<> _deleteFile(QString path);
    QCoro::Task<> _createFile(QString path, QString contents);
    QCoro::Task<> _propose(QString action, QString message, FileChange change);
    void setOpening(const QString &text);
    void setSheet(SheetState sheet);
    void showPicture(const QString &path, const QByteArray &bytes);
    void showMedia(const QString &path, QByteArray bytes);

    AssetsScreen &m_screen;
    QList<FileEntry> m_entries;
    GadgetList<FileRow> *m_list;
    QString m_opening;
    SheetState m_sheet;
    PictureView m_picture;
    QPointer<MediaSheet> m_media;
    // Bumped when a file opens or its sheet closes: a read that ends for an
    // earlier one shows nothing.
    int m_openGeneration = 0;
};

} // namespace orvane
