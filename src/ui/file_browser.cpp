/*
 * Backs the app's own file dialog and the switch that chooses between it and the desktop's
 * dialogs. FileBrowser keeps the folder and the name filters, and FileEntries holds the rows that
 * QML shows. Nothing is read until show() sets m_started. After that, each change of folder or
 * filter calls load(), which reads the folder on a QtConcurrent worker through the static list().
 * The result comes back on the GUI thread and is kept only if no newer load() has begun since,
 * checked by m_generation.
 */
#include "ui/file_browser.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace orvane {

namespace {

// Atomic so files() can be read from any thread. The instance list exists so that setFiles() can
// notify every live singleton.
std::atomic<bool> g_nativeFiles{false};
QList<NativeDialogs *> g_nativeInstances; // touched on the GUI thread only

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "img9" before "img10", "B" beside "b": runs of digits compare by value,
// the rest without regard to case. (QCollator's numeric mode is not there
// on every system's collation backend.)
int naturalCompare(QStringView a, QStringView b)
{
    // Walks both names a run at a time, a run being all digits or all non-digits. "img9" against
    // "img10" compares "img" with "img" (equal), then "9" with "10": after leading zeros are
    // stripped the shorter number is smaller, so the result is -1. When only one side starts with
    // a digit, digits is false, so that side's run is empty and it sorts first.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digits = isAsciiDigit(a[i]) && isAsciiDigit(b[j]);
        const qsizetype si = i, sj = j;
        while (i < a.size() && isAsciiDigit(a[i]) == digits)
            ++i;
        while (j < b.size() && isAsciiDigit(b[j]) == digits)
            ++j;
        QStringView x = a.mid(si, i - si), y = b.mid(sj, j - sj);
        if (digits) {
            // Stripping stops at one digit, so "007" and "7" both become "7" and compare equal
            // here.
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0)
                return order;
        } else if (const int order = x.compare(y, Qt::CaseInsensitive); order != 0) {
            return order;
        }
    }
    // One name ran out: the one with less left sorts first, e.g. "a" before "a1" (0 left against
    // 1).
    return (a.size() - i) < (b.size() - j) ? -1 : (a.size() - i) > (b.size() - j) ? 1 : 0;
}

struct Listing {
    std::vector<FileEntries::Entry> entries;
    QString error;
};

} // namespace

NativeDialogs::NativeDialogs(QObject *parent) : QObject(parent)
{
    g_nativeInstances.append(this);
}

NativeDialogs::~NativeDialogs()
{
    g_nativeInstances.removeAll(this);
}

bool NativeDialogs::files()
{
    return g_nativeFiles.load();
}

void NativeDialogs::setFiles(bool native)
{
    // exchange() returns the old value, so no signal is sent when the value does not change.
    if (g_nativeFiles.exchange(native) == native)
        return;
    for (NativeDialogs *instance : std::as_const(g_nativeInstances))
        Q_EMIT instance->filesChanged();
}

int FileEntries::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant FileEntries::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Entry &entry = m_entries[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry.name;
    case IsFolderRole:
        return entry.folder;
    case SizeTextRole:
        // SI units with one decimal, e.g. 1500 bytes gives about "1.5 kB" in an English locale.
        // Folders show no size.
        return entry.folder ? QString() : QLocale().formattedDataSize(entry.size, 1, QLocale::DataSizeSIFormat);
    default:
        return {};
    }
}

QHash<int, QByteArray> FileEntries::roleNames() const
{
    return {{NameRole, "name"}, {IsFolderRole, "isFolder"}, {SizeTextRole, "sizeText"}};
}

void FileEntries::reset(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

QString FileEntries::nameAt(int row) const
{
    return row >= 0 && row < rowCount() ? m_entries[static_cast<size_t>(row)].name : QString();
}

FileBrowser::FileBrowser(QObject *parent) : QObject(parent), m_dir(QDir::homePath()) {}

FileBrowser::~FileBrowser() = default;

QUrl FileBrowser::folder() const
{
    return QUrl::fromLocalFile(m_dir);
}

void FileBrowser::setFolder(const QUrl &folder)
{
    // Only local folders: a remote URL here would be a path we cannot list.
    QString dir = folder.isLocalFile() ? folder.toLocalFile() : QString();
    // A remote URL, an empty path or anything that is not a directory falls back to the home
    // folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    // Cleaned and made absolute so that two spellings of one folder, such as a trailing "/.",
    // compare equal to m_dir and do not reload.
    dir = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (dir == m_dir)
        return;
    m_dir = dir;
    Q_EMIT folderChanged();
    // Before show() the folder is only stored.
    if (m_started)
        load();
}

void FileBrowser::show(const QUrl &folder)
{
    m_started = true;
    const QString before = m_dir;
    setFolder(folder);
    // setFolder() loads only when the folder changed, so this covers the unchanged case; each
    // show() starts exactly one load.
    if (m_dir == before)
        load();
}

QString FileBrowser::folderText() const
{
    const QString home = QDir::homePath();
    if (m_dir == home)
        return QStringLiteral("~");
    // The separator check keeps "/home/user2" from being shortened when home is "/home/user".
    if (m_dir.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + m_dir.mid(home.size());
    return QDir::toNativeSeparators(m_dir);
}

bool FileBrowser::canGoUp() const
{
    return !QDir(m_dir).isRoot();
}

void FileBrowser::setNameFilters(const QStringList &filters)
{
    if (filters == m_filters)
        return;
    m_filters = filters;
    // The old index may not exist in the new list, so the first filter is chosen.
    m_filterIndex = 0;
    Q_EMIT nameFiltersChanged();
    if (m_started)
        load();
}

void FileBrowser::setFilterIndex(int index)
{
    // Out-of-range indexes are ignored, so filterIndex always names an existing filter.
    if (index < 0 || index >= m_filters.size() || index == m_filterIndex)
        return;
    m_filterIndex = index;
    Q_EMIT nameFiltersChanged();
    if (m_started)
        load();
}

void FileBrowser::goUp()
{
    QDir dir(m_dir);
    // cdUp() fails at the root, and then nothing changes.
    if (dir.cdUp())
        setFolder(QUrl::fromLocalFile(dir.absolutePath()));
}

void FileBrowser::goHome()
{
    setFolder(QUrl::fromLocalFile(QDir::homePath()));
}

void FileBrowser::reload()
{
    if (m_started)
        load();
}

QUrl FileBrowser::activate(int row)
{
    if (row < 0 || row >= m_rows.rowCount())
        return {};
    const Entry entry = m_rows.entries()[static_cast<size_t>(row)];
    const QString path = QDir(m_dir).filePath(entry.name);
    if (entry.folder) {
        setFolder(QUrl::fromLocalFile(path));
        return {};
    }
    return QUrl::fromLocalFile(path);
}

bool FileBrowser::isFolderRow(int row) const
{
    return row >= 0 && row < m_rows.rowCount() && m_rows.entries()[static_cast<size_t>(row)].folder;
}

QString FileBrowser::nameProblem(const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return tr("Type a name for the file.");
    // A name with a separator or a dot-only name would land somewhere other
    // than the folder shown (or nowhere): the dialog saves into that folder.
    if (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QChar(0)) || trimmed == QLatin1String(".") ||
        trimmed == QLatin1String(".."))
        return tr("A file name cannot contain “/” or be “.” or “..”.");
    // Counts UTF-8 bytes, not characters: 128 two-byte characters make 256 bytes and are refused.
    if (trimmed.toUtf8().size() > 255)
        return tr("That name is too long for a file.");
    return {};
}

QUrl FileBrowser::saveTarget(const QString &name, const QString &defaultSuffix) const
{
    if (!nameProblem(name).isEmpty())
        return {};
    QString file = name.trimmed();
    // "png" and ".png" both give suffix "png". "photo" becomes "photo.png", while "photo.jpg" is
    // kept as typed.
    const QString suffix = defaultSuffix.startsWith(QLatin1Char('.')) ? defaultSuffix.mid(1) : defaultSuffix;
    if (!suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + suffix;
    return QUrl::fromLocalFile(QDir(m_dir).filePath(file));
}

bool FileBrowser::exists(const QUrl &file) const
{
    return file.isLocalFile() && QFileInfo::exists(file.toLocalFile());
}

bool FileBrowser::isFolder(const QUrl &file) const
{
    return file.isLocalFile() && QFileInfo(file.toLocalFile()).isDir();
}

QStringList FileBrowser::patternsOf(const QString &filter)
{
    // Captures the list inside the trailing parentheses: "Images (*.png *.jpg)" gives "*.png" and
    // "*.jpg". A bare label or empty parentheses gives "*".
    static const QRegularExpression inParens(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch match = inParens.match(filter);
    const QString list = match.hasMatch() ? match.captured(1) : filter;
    QStringList patterns = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (patterns.isEmpty() || !match.hasMatch())
        return {QStringLiteral("*")};
    return patterns;
}

std::vector<FileBrowser::Entry> FileBrowser::list(const QString &dir, const QStringList &patterns, QString *error)
{
    std::vector<Entry> entries;
    QDir folder(dir);
    if (!folder.exists() || !folder.isReadable()) {
        if (error)
            *error = tr("This folder cannot be read.");
        return entries;
    }
    // A "*" anywhere turns filtering off. Folders are kept whatever the patterns are, so the user
    // can still navigate.
    const bool everything = patterns.isEmpty() || patterns.contains(QStringLiteral("*"));
    QList<QRegularExpression> wanted;
    for (const QString &pattern : patterns)
        wanted.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                         QRegularExpression::CaseInsensitiveOption));
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        // Entries whose names start with a dot count as hidden and are left out.
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const bool isDir = info.isDir();
        if (!isDir && !everything && std::none_of(wanted.cbegin(), wanted.cend(), [&](const QRegularExpression &re) {
                return re.match(name).hasMatch();
            }))
            continue;
        entries.push_back({name, isDir, isDir ? 0 : info.size()});
    }
    // Folders come before files. Names that naturalCompare calls equal, such as "B" and "b" or
    // "07" and "7", are ordered by plain string comparison so the sort is deterministic.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.folder != b.folder)
            return a.folder;
        const int order = naturalCompare(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

void FileBrowser::load()
{
    // Each load takes a new generation number. A watcher whose number is no longer current deletes
    // itself and drops its listing, so loading stays true until the newest listing arrives.
    const quint64 generation = ++m_generation;
    const QString dir = m_dir;
    const QStringList patterns =
        m_filters.isEmpty() ? QStringList{QStringLiteral("*")} : patternsOf(m_filters.value(m_filterIndex));
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    auto *watcher = new QFutureWatcher<Listing>(this);
    connect(watcher, &QFutureWatcher<Listing>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // the user has moved on: a newer listing is on its way
        Listing listing = watcher->result();
        m_rows.reset(std::move(listing.entries));
        m_error = listing.error;
        m_loading = false;
        Q_EMIT loadingChanged();
    });
    // Only copies of dir and patterns go to the worker, and list() is static, so the worker
    // touches no member of this object.
    watcher->setFuture(QtConcurrent::run([dir, patterns] {
        Listing listing;
        listing.entries = list(dir, patterns, &listing.error);
        return listing;
    }));
}

} // namespace orvane
