#include "shard_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace orvane {

namespace {

// One worker for every store of the process: file work is serialised, so
// two stores of a directory never race, and the user interface never waits.
QThreadPool *worker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// A file that is a plain regular file (never a link that points elsewhere).
bool isPlainFile(const QFileInfo &info)
{
    return info.isFile() && !info.isSymLink();
}

// Whether a held file already holds exactly these bytes. Read in pieces, so a
// large file is never loaded whole for the comparison.
bool sameBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qint64 piece = 256 * 1024;
    for (qint64 at = 0; at < bytes.size(); at += piece) {
        const QByteArray read = file.read(piece);
        if (read.isEmpty() || QByteArrayView(read) != QByteArrayView(bytes).sliced(at, read.size()))
            return false;
    }
    return true;
}

qint64 roundUp(qint64 bytes, qint64 block)
{
    return std::max<qint64>(1, (bytes + block - 1) / block) * block;
}

// A partial file that writeShardFile leaves only when the process died
// between writing it and renaming it.
bool isPartialName(QByteArrayView name)
{
    return QByteArrayView(name).indexOf(".shard.part-") > 0;
}

// "{name}-v{version}" of a held file name "{blob}_{idx}.shard".
struct Versioned {
    QString name;
    qint64 version = -1;
};
std::optional<Versioned> versionOf(const QString &blob)
{
    static const QRegularExpression versioned(QStringLiteral("^(.+)-v([0-9]{1,9})$"));
    const QRegularExpressionMatch match = versioned.match(blob);
    if (!match.hasMatch())
        return std::nullopt;
    return Versioned{match.captured(1), match.captured(2).toLongLong()};
}
std::optional<Versioned> versionOfFile(const QString &file)
{
    const qsizetype underscore = file.lastIndexOf(QLatin1Char('_'));
    if (underscore <= 0)
        return std::nullopt;
    return versionOf(file.left(underscore));
}

// An origin goes into one journal field: no tabs or line breaks.
QByteArray journalField(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    return out;
}

QByteArray addLine(const QString &file, qint64 bytes, qint64 disk, const QString &origin)
{
    return "+\t" + file.toUtf8() + '\t' + QByteArray::number(bytes) + '\t' + QByteArray::number(disk) + '\t' +
           journalField(origin) + '\n';
}

QByteArray dropLine(const QString &file)
{
    return "-\t" + file.toUtf8() + '\n';
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

template <typename Each> void forEachLine(QByteArrayView text, Each each)
{
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        each(text.sliced(from, end - from));
        from = end + 1;
    }
}

// Blocks a file takes on disk, never less than its size in whole blocks.
qint64 occupied(const struct stat &st, qint64 block)
{
    return std::max<qint64>(qint64(st.st_blocks) * 512, roundUp(st.st_size, block));
}

} // namespace

std::shared_ptr<ShardStore> ShardStore::at(const QString &dir)
{
    // Kept for the life of the process: the index is what spares every later
    // hint and tick a listing of the folder.
    static QMutex mutex;
    static std::map<QString, std::shared_ptr<ShardStore>> stores;
    const QString key = QDir::cleanPath(QDir(dir).absolutePath());
    const QMutexLocker lock(&mutex);
    std::shared_ptr<ShardStore> &store = stores[key];
    if (!store)
        store.reset(new ShardStore(key));
    return store;
}

ShardStore::ShardStore(QString dir) : m_dir(std::move(dir)), m_nativeDir(QFile::encodeName(m_dir)) {}

ShardStore::~ShardStore()
{
    if (m_journal >= 0)
        ::close(m_journal);
}

// ---- awaited forms -------------------------------------------------------------

QCoro::Task<bool> ShardStore::open()
{
    auto self = shared_from_this();
    co_return co_await QtConcurrent::run(worker(), [self] { return self->_begin() && (self->_unlockJournal(), true); });
}

QCoro::Task<ShardStore::Totals> ShardStore::refresh()
{
    auto self = shared_from_this();
    co_return co_await QtConcurrent::run(worker(), [self] { return self->refreshNow(); });
}

QCoro::Task<ShardStoreResult> ShardStore::store(QString blobId, std::int64_t idx, QByteArray bytes, Placement placement)
{
    auto self = shared_from_this();
    co_return co_await QtConcurrent::run(
        worker(), [self, blobId, idx, bytes, placement] { return self->storeNow(blobId, idx, bytes, placement); });
}

QCoro::Task<std::optional<QByteArray>> ShardStore::read(QString blobId, std::int64_t idx, qint64 maxBytes)
{
    auto self = shared_from_this();
    co_return co_await QtConcurrent::run(
        worker(), [self, blobId, idx, maxBytes] { return self->readNow(blobId, idx, maxBytes); });
}

QCoro::Task<vault::HeldShards> ShardStore::clear()
{
    auto self = shared_from_this();
    co_return co_await QtConcurrent::run(worker(), [self] { return self->clearNow(); });
}

// ---- from memory ---------------------------------------------------------------

ShardStore::Totals ShardStore::totals() const
{
    const QMutexLocker lock(&m_mutex);
    return m_totals;
}

bool ShardStore::opened() const
{
    const QMutexLocker lock(&m_mutex);
    return m_opened;
}

bool ShardStore::holds(const QString &blobId, std::int64_t idx) const
{
    const QString file = vault::shardFileName(blobId, idx);
    const QMutexLocker lock(&m_mutex);
    return m_held.contains(file);
}

qint64 ShardStore::occupiedBy(const QString &blobId, std::int64_t idx) const
{
    const QString file = vault::shardFileName(blobId, idx);
    const QMutexLocker lock(&m_mutex);
    return m_held.value(file).disk;
}

qint64 ShardStore::blockSize() const
{
    const QMutexLocker lock(&m_mutex);
    return m_block;
}

qint64 ShardStore::diskCost(qint64 bytes) const
{
    return roundUp(bytes, blockSize());
}

ShardStore::Totals ShardStore::_sum(const QHash<QString, Held> &held)
{
    Totals totals;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        ++totals.count;
        totals.bytes += it->bytes;
        totals.diskBytes += it->disk;
    }
    return totals;
}

void ShardStore::_put(const QString &file, const Held &held)
{
    const QMutexLocker lock(&m_mutex);
    if (const auto it = m_held.constFind(file); it != m_held.cend()) {
        m_totals.bytes -= it->bytes;
        m_totals.diskBytes -= it->disk;
        --m_totals.count;
    }
    m_held.insert(file, held);
    m_totals.bytes += held.bytes;
    m_totals.diskBytes += held.disk;
    ++m_totals.count;
}

void ShardStore::_drop(const QString &file)
{
    const QMutexLocker lock(&m_mutex);
    if (const auto it = m_held.constFind(file); it != m_held.cend()) {
        m_totals.bytes -= it->bytes;
        m_totals.diskBytes -= it->disk;
        --m_totals.count;
        m_held.erase(it);
    }
}

// ---- the journal -----------------------------------------------------------------

ShardStore::Lock ShardStore::_lockJournal(bool create)
{
    const QByteArray path = m_nativeDir + '/' + QFile::encodeName(kJournalName);
    // Another process may have written the journal afresh (renamed a new one
    // over it) while this one waited: then the lock is taken on the new file
    // and the whole journal is read again.
    for (int tries = 0; tries < 8; ++tries) {
        if (m_journal < 0) {
            m_journal =
                ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
            if (m_journal < 0)
                return errno == ENOENT ? Lock::Gone : Lock::Failed;
            m_journalRead = 0;
            m_journalTail.clear();
            m_journalLines = 0;
            const QMutexLocker lock(&m_mutex);
            if (m_opened) {
                // Rebuilt from the new journal, as the other process wrote it.
                m_held.clear();
                m_totals = {};
            }
        }
        int locked = -1;
        do {
            locked = ::flock(m_journal, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0)
            return Lock::Failed;
        struct stat onDisk {};
        struct stat mine {};
        const bool there = ::stat(path.constData(), &onDisk) == 0;
        if (there && ::fstat(m_journal, &mine) == 0 && onDisk.st_ino == mine.st_ino && onDisk.st_dev == mine.st_dev)
            return Lock::Locked;
        ::flock(m_journal, LOCK_UN);
        ::close(m_journal);
        m_journal = -1;
        if (!there && errno == ENOENT)
            return Lock::Gone;
    }
    return Lock::Failed;
}

// Opens the store if needed, locks the journal and reads what it gained.
// A journal that is gone (the folder was removed or emptied by hand) means
// the index no longer says what is there: the folder is listed again.
bool ShardStore::_begin()
{
    if (!openNow())
        return false;
    Lock lock = _lockJournal(false);
    if (lock == Lock::Gone) {
        {
            const QMutexLocker guard(&m_mutex);
            m_opened = false;
            m_held.clear();
            m_totals = {};
        }
        if (!openNow())
            return false;
        lock = _lockJournal(false);
    }
    if (lock != Lock::Locked)
        return false;
    _catchUp();
    return true;
}

void ShardStore::_unlockJournal()
{
    if (m_journal >= 0)
        ::flock(m_journal, LOCK_UN);
}

QString ShardStore::_apply(QByteArrayView line, QHash<QString, Held> &held) const
{
    const QList<QByteArrayView> fields = [&] {
        QList<QByteArrayView> out;
        qsizetype from = 0;
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '\t') {
                out.append(line.sliced(from, i - from));
                from = i + 1;
            }
        }
        return out;
    }();
    if (fields.size() == 2 && fields[0] == "-") {
        const QString file = QString::fromUtf8(fields[1]);
        held.remove(file);
        return file;
    }
    if (fields.size() == 5 && fields[0] == "+") {
        const QString file = QString::fromUtf8(fields[1]);
        bool okBytes = false, okDisk = false;
        const qint64 bytes = fields[2].toLongLong(&okBytes);
        const qint64 disk = fields[3].toLongLong(&okDisk);
        if (!okBytes || !okDisk || bytes < 0 || disk < 0 || !vault::isHeldShardName(file) || file.contains('/'))
            return {};
        held.insert(file, Held{bytes, disk, QString::fromUtf8(fields[4])});
    }
    return {};
}

// Reads what the journal gained since the last look (another process's
// stores and removals) into the index. Called with the journal locked.
void ShardStore::_catchUp()
{
    struct stat st {};
    if (::fstat(m_journal, &st) != 0 || st.st_size <= m_journalRead)
        return;
    QByteArray added(st.st_size - m_journalRead, Qt::Uninitialized);
    const ssize_t n = ::pread(m_journal, added.data(), size_t(added.size()), m_journalRead);
    if (n <= 0)
        return;
    added.truncate(n);
    m_journalRead += n;
    QByteArray text = m_journalTail + added;
    const qsizetype lastBreak = text.lastIndexOf('\n');
    m_journalTail = lastBreak < 0 ? text : text.mid(lastBreak + 1);
    if (lastBreak < 0)
        return;
    text.truncate(lastBreak);
    // Read outside the lock that totals() and holds() take on the UI thread.
    QList<QByteArrayView> order;
    int lines = 0;
    forEachLine(text, [&](QByteArrayView line) {
        ++lines;
        order.append(line);
    });
    m_journalLines += lines;
    if (lines > 1024) {
        // Many lines (another process wrote the journal afresh): the index
        // is rebuilt on a copy and swapped in.
        QHash<QString, Held> held;
        {
            const QMutexLocker lock(&m_mutex);
            held = m_held;
        }
        for (QByteArrayView line : std::as_const(order))
            _apply(line, held);
        const Totals totals = _sum(held);
        const QMutexLocker lock(&m_mutex);
        m_held = std::move(held);
        m_totals = totals;
        return;
    }
    for (QByteArrayView line : std::as_const(order)) {
        QHash<QString, Held> one;
        const QString dropped = _apply(line, one);
        if (!dropped.isEmpty())
            _drop(dropped);
        for (auto it = one.cbegin(); it != one.cend(); ++it)
            _put(it.key(), it.value());
    }
}

void ShardStore::_append(const QByteArray &lines)
{
    if (m_journal < 0)
        return;
    // A line a crashed writer left unfinished is closed first, so that ours
    // starts on a line of its own.
    const QByteArray out = m_journalTail.isEmpty() ? lines : '\n' + lines;
    m_journalTail.clear();
    if (writeAll(m_journal, out)) {
        m_journalRead += out.size();
        m_journalLines += int(lines.count('\n'));
    }
    // A journal far longer than what it describes is written afresh.
    const int live = totals().count;
    if (m_journalLines > 2 * live + 4096)
        _rewriteJournal();
}

// Writes the index as a new journal and puts it in place of the old one in
// one step. Called with the journal locked; the lock passes to the new file.
bool ShardStore::_rewriteJournal()
{
    const QByteArray path = m_nativeDir + '/' + QFile::encodeName(kJournalName);
    const QByteArray fresh = path + ".new";
    QByteArray text;
    {
        const QMutexLocker lock(&m_mutex);
        text.reserve(m_held.size() * 64);
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
            text += addLine(it.key(), it->bytes, it->disk, it->origin);
    }
    const int fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX) != 0 || !writeAll(fd, text) || ::rename(fresh.constData(), path.constData()) != 0) {
        ::close(fd);
        ::unlink(fresh.constData());
        return false;
    }
    // The old file's lock goes with it: a process waiting on it finds the
    // journal replaced and reads the new one whole.
    ::close(m_journal);
    m_journal = fd;
    m_journalRead = text.size();
    m_journalTail.clear();
    m_journalLines = int(text.count('\n'));
    return true;
}

// ---- the blocking steps ----------------------------------------------------------

bool ShardStore::openNow()
{
    if (opened())
        return true;
    if (!QDir().mkpath(m_dir))
        return false;
    struct statvfs fs {};
    qint64 block = 4096;
    if (::statvfs(m_nativeDir.constData(), &fs) == 0)
        block = qint64(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    {
        const QMutexLocker lock(&m_mutex);
        m_block = std::max<qint64>(512, block);
        block = m_block;
    }
    if (_lockJournal(true) != Lock::Locked)
        return false;

    // What the journal knows: who placed each shard.
    QHash<QString, Held> journal;
    {
        struct stat st {};
        if (::fstat(m_journal, &st) == 0 && st.st_size > 0) {
            QByteArray text(st.st_size, Qt::Uninitialized);
            const ssize_t n = ::pread(m_journal, text.data(), size_t(text.size()), 0);
            text.truncate(std::max<ssize_t>(0, n));
            const qsizetype lastBreak = text.lastIndexOf('\n');
            text.truncate(std::max<qsizetype>(0, lastBreak));
            forEachLine(text, [&](QByteArrayView line) { _apply(line, journal); });
        }
    }

    // The one listing: what is really there, and what it occupies. Partial
    // files are only ever written with the journal locked, so any found now
    // were left by a crash.
    QHash<QString, Held> held;
    if (DIR *listing = ::opendir(m_nativeDir.constData())) {
        const int dirFd = ::dirfd(listing);
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArrayView name(entry->d_name);
            if (isPartialName(name)) {
                ::unlinkat(dirFd, entry->d_name, 0);
                continue;
            }
            if (!name.endsWith(".shard"))
                continue;
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            const QString file = QFile::decodeName(entry->d_name);
            held.insert(file, Held{qint64(st.st_size), occupied(st, block), journal.value(file).origin});
        }
        ::closedir(listing);
    }
    const Totals totals = _sum(held);
    {
        const QMutexLocker lock(&m_mutex);
        m_held = std::move(held);
        m_totals = totals;
        m_opened = true;
    }
    _rewriteJournal();
    _unlockJournal();
    return true;
}

ShardStore::Totals ShardStore::refreshNow()
{
    if (_begin())
        _unlockJournal();
    return totals();
}

ShardStoreResult ShardStore::storeNow(const QString &blobId, std::int64_t idx, const QByteArray &bytes,
                                      const Placement &placement)
{
    ShardStoreResult result;
    result.size = bytes.size();
    try {
        // Checked on a private copy: the frame written is the one received.
        const QByteArray check(bytes.constData(), bytes.size());
        vault::Shard::fromBytes(check);
    } catch (const vault::ShardFormatError &) {
        result.outcome = ShardStoreResult::Outcome::Malformed;
        return result;
    }
    result.hash = vault::shardHashHex(bytes);
    if (!placement.expectedHash.isEmpty() && placement.expectedHash != result.hash) {
        result.outcome = ShardStoreResult::Outcome::Mismatch;
        return result;
    }
    if (!_begin()) {
        result.outcome = ShardStoreResult::Outcome::Failed;
        return result;
    }
    struct Unlock {
        ShardStore *store;
        ~Unlock() { store->_unlockJournal(); }
    } unlock{this};

    const QString file = vault::shardFileName(blobId, idx);
    const QString path = m_dir + QLatin1Char('/') + file;
    std::optional<Held> existing;
    Totals now;
    {
        const QMutexLocker lock(&m_mutex);
        if (const auto it = m_held.constFind(file); it != m_held.cend())
            existing = *it;
        now = m_totals;
    }
    const QFileInfo onDisk(path);
    if (onDisk.exists() && !isPlainFile(onDisk)) {
        // Something that is not a held file sits under the shard's name.
        result.outcome = ShardStoreResult::Outcome::Failed;
        return result;
    }
    if (onDisk.exists() && onDisk.size() == bytes.size() && sameBytes(path, bytes)) {
        if (!existing) {
            // Put there behind the store's back: held from now on, by no one we know.
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
                const Held found{qint64(st.st_size), occupied(st, blockSize()), QString()};
                _put(file, found);
                _append(addLine(file, found.bytes, found.disk, found.origin));
            }
        }
        result.outcome = ShardStoreResult::Outcome::Unchanged;
        return result;
    }
    // Other bytes under this name: only the placement that stored them may
    // replace them; a file no one placed through the store is no one's to replace.
    if (onDisk.exists() && (!existing || existing->origin.isEmpty() || existing->origin != placement.origin)) {
        result.outcome = ShardStoreResult::Outcome::Failed;
        return result;
    }

    // The file being replaced makes room for its successor.
    const qint64 freed = existing ? existing->disk : 0;
    const qint64 cost = diskCost(bytes.size());
    if (now.diskBytes - freed + cost > placement.maxDiskBytes ||
        (!existing && now.count + 1 > std::max(0, placement.maxShards))) {
        result.outcome = ShardStoreResult::Outcome::Full;
        return result;
    }
    if (!vault::writeShardFile(path, bytes)) {
        result.outcome = ShardStoreResult::Outcome::Failed;
        return result;
    }
    // What the file system really gave it; should that pass the cap after all
    // (a file system that allocates more than whole blocks), it goes again.
    struct stat st {};
    const QByteArray nativePath = QFile::encodeName(path);
    const qint64 disk = ::stat(nativePath.constData(), &st) == 0 ? std::max(cost, occupied(st, blockSize())) : cost;
    if (now.diskBytes - freed + disk > placement.maxDiskBytes) {
        ::unlink(nativePath.constData());
        _drop(file);
        _append(dropLine(file));
        result.outcome = ShardStoreResult::Outcome::Full;
        return result;
    }
    _put(file, Held{qint64(bytes.size()), disk, placement.origin});
    QByteArray journal = addLine(file, bytes.size(), disk, placement.origin);

    if (placement.sweepOlder && !placement.origin.isEmpty()) {
        if (const std::optional<Versioned> stored = versionOf(vault::cleanBlobId(blobId))) {
            QList<QString> older;
            {
                const QMutexLocker lock(&m_mutex);
                for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
                    if (it->origin != placement.origin)
                        continue;
                    const std::optional<Versioned> held = versionOfFile(it.key());
                    if (held && held->name == stored->name && held->version < stored->version)
                        older.append(it.key());
                }
            }
            for (const QString &name : older) {
                const QByteArray target = QFile::encodeName(m_dir + QLatin1Char('/') + name);
                const qint64 size = [&] {
                    const QMutexLocker lock(&m_mutex);
                    return m_held.value(name).bytes;
                }();
                if (::unlink(target.constData()) == 0 || errno == ENOENT) {
                    _drop(name);
                    journal += dropLine(name);
                    ++result.swept.count;
                    result.swept.bytes += size;
                }
            }
        }
    }
    _append(journal);
    result.outcome = ShardStoreResult::Outcome::Stored;
    return result;
}

std::optional<QByteArray> ShardStore::readNow(const QString &blobId, std::int64_t idx, qint64 maxBytes)
{
    const QByteArray path = QFile::encodeName(vault::shardFilePath(m_dir, blobId, idx));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got == bytes.size())
            out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

vault::HeldShards ShardStore::clearNow()
{
    const bool locked = _begin();
    const vault::HeldShards removed = clearHeldShards(m_dir);
    {
        const QMutexLocker lock(&m_mutex);
        m_held.clear();
        m_totals = {};
    }
    if (locked) {
        _rewriteJournal();
        _unlockJournal();
    }
    return removed;
}

// ---- without a store -------------------------------------------------------------

vault::HeldShards clearHeldShards(const QString &dir)
{
    vault::HeldShards removed;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (!vault::isHeldShardName(entry.fileName()))
            continue;
        // A link is removed itself, never what it points to.
        const qint64 size = isPlainFile(entry) ? entry.size() : 0;
        if (QFile::remove(entry.filePath())) {
            ++removed.count;
            removed.bytes += size;
        }
    }
    return removed;
}

} // namespace orvane
