#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

// Whether file dialogs are the desktop's own (a portal or a platform theme
// that draws them): then the app asks for QtQuick's FileDialog, which hands
// the work to them. Where none answers, QtQuick would draw its built-in
// dialog in a light style of its own, so the app shows its own dialog
// instead (FileChooser picks between the two by this switch).
class NativeDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool files READ files NOTIFY filesChanged)

public:
    explicit NativeDialogs(QObject *parent = nullptr);
    ~NativeDialogs() override;

    static bool files();
    // Set by the app once it knows (the portal answers only after start-up).
    static void setFiles(bool native);

Q_SIGNALS:
    void filesChanged();
};

// The rows of the folder a FileBrowser shows.
class FileEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the rows of a FileBrowser")

public:
    enum Role { NameRole = Qt::UserRole + 1, IsFolderRole, SizeTextRole };
    Q_ENUM(Role)

    struct Entry {
        QString name;
        bool folder = false;
        qint64 size = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(std::vector<Entry> entries);
    const std::vector<Entry> &entries() const { return m_entries; }
    // The row's name ("" for a row that does not exist).
    Q_INVOKABLE QString nameAt(int row) const;

private:
    std::vector<Entry> m_entries;
};

// One folder's listing for the app's own file dialog: folders first, then
// the files that match the chosen name filter, each group in the order a
// person expects (case-insensitive, numbers by value). Hidden entries are
// left out. The folder is read on a worker, so a folder of a hundred
// thousand files or a slow network mount does not hold the window; an
// answer for a folder the user has already left is dropped.
class FileBrowser : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(orvane::FileEntries *entries READ entries CONSTANT)
    // The folder shown, as a file URL (what FileDialog's currentFolder takes).
    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    // The folder as the user reads it, with the home folder as "~".
    Q_PROPERTY(QString folderText READ folderText NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    // "Images (*.png *.jpg)" style filters; the chosen one is filterIndex.
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex NOTIFY nameFiltersChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Why the folder could not be read ("" when it could).
    Q_PROPERTY(QString error READ error NOTIFY loadingChanged)

public:
    using Entry = FileEntries::Entry;

    explicit FileBrowser(QObject *parent = nullptr);
    ~FileBrowser() override;

    FileEntries *entries() { return &m_rows; }
    const FileEntries &rows() const { return m_rows; }

    QUrl folder() const;
    void setFolder(const QUrl &folder);
    QString folderText() const;
    bool canGoUp() const;
    QStringList nameFilters() const { return m_filters; }
    void setNameFilters(const QStringList &filters);
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }

    // Lists `folder` (the home folder when it is no readable local folder).
    // Nothing is read before the first call, so a dialog that is declared
    // but never opened costs nothing.
    Q_INVOKABLE void show(const QUrl &folder);
    Q_INVOKABLE void goUp();
    Q_INVOKABLE void goHome();
    Q_INVOKABLE void reload();
    // The row's file URL; for a folder row, the folder is entered instead and
    // the answer is empty.
    Q_INVOKABLE QUrl activate(int row);
    Q_INVOKABLE bool isFolderRow(int row) const;
    // Where a file named `name` (typed by the user) would be saved in the
    // folder shown: the suffix is added when the name has none. Empty, with
    // nameProblem() saying why, for a name that is no plain file name.
    Q_INVOKABLE QUrl saveTarget(const QString &name, const QString &defaultSuffix) const;
    Q_INVOKABLE QString nameProblem(const QString &name) const;
    Q_INVOKABLE bool exists(const QUrl &file) const;
    Q_INVOKABLE bool isFolder(const QUrl &file) const;

    // The patterns of one "Label (*.a *.b)" filter ("*" for a bare label).
    static QStringList patternsOf(const QString &filter);
    // Reads `dir` as the model shows it. Runs on the worker.
    static std::vector<Entry> list(const QString &dir, const QStringList &patterns, QString *error);

Q_SIGNALS:
    void folderChanged();
    void nameFiltersChanged();
    void loadingChanged();

private:
    void load();

    QString m_dir;
    QStringList m_filters;
    int m_filterIndex = 0;
    FileEntries m_rows;
    bool m_loading = false;
    QString m_error;
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace orvane
