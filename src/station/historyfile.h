#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One title as the station played it: when the program first saw it (local time), the title
// and the moderator on air then.
struct PlayedTitle {
    QDateTime seen;
    QString title;
    QString moderator;

    bool operator==(const PlayedTitle &) const = default;
};

// The played titles on disk: one JSON object a line, oldest first, each new title appended, each
// time with its offset from UTC. A line that cannot be read is skipped; a file that cannot be
// read or written is said once in the log and otherwise left to the caller's list, which stays
// whole. Only a regular file is read or written: a FIFO or a device at its place is left alone.
// Two players may write the same file (without a session bus nothing keeps a second one from
// starting): they take turns through a lock file beside it, or, in a folder that takes no new
// file, through a lock on the history itself.
class HistoryFile {
public:
    // The history's name; the marked titles use the same format under another.
    static inline const QString fileName = QStringLiteral("verlauf.jsonl");
    // Only the end of a larger file is read: a history of a few hundred titles is far smaller,
    // and a rewrite keeps no more than this.
    static constexpr qint64 maxReadBytes = 1024 * 1024;
    // The longest wait, on the event loop, for the other player's turn: it holds the lock for
    // one line or one rewrite, far less than this.
    static constexpr int lockWaitMs = 2000;

    struct Contents {
        // The readable entries, oldest first.
        QList<PlayedTitle> entries;
        // Lines read, readable or not.
        qsizetype lines = 0;
        qsizetype unreadable = 0;
        // The file holds more than its end that was read.
        bool cutOff = false;
    };

    explicit HistoryFile(QString folder, QString name = fileName);

    QString path() const;
    Contents read();
    // Adds one line at the end; the folder is made when it is missing. False when it failed.
    bool append(const PlayedTitle &entry);
    // Reads the file again and replaces it with its newest `keep` readable entries, as many as
    // fit in one read, at once (through a temporary file, or in place where the folder takes
    // none), so lines another player appended are kept and a failure leaves the old file as it
    // was.
    bool compact(qsizetype keep);
    // The same rewrite without the entries of this title (compared without blanks around it).
    bool remove(const QString &title);
    // Removes what rewrites that were killed half-way left beside the file, unless another
    // player holds the lock (it may be rewriting now).
    void removeLeftovers();
    // Lines and bytes the file holds now, as far as this object read and wrote them.
    qsizetype lines() const { return _lines; }
    qint64 size() const { return _size; }

    static QByteArray line(const PlayedTitle &entry);
    static std::optional<PlayedTitle> parse(QByteArrayView line);

private:
    struct Action {
        const char *what;
        const char *consequence;
    };
    static const Action reading;
    static const Action appending;
    static const Action rewriting;
    static const Action removingLeftovers;

    // Held for one change: the lock file beside the history, or the history itself locked.
    struct ChangeLock {
        std::unique_ptr<QLockFile> lockFile;
        std::unique_ptr<QFile> lockedHistory;
        explicit operator bool() const { return lockFile || lockedHistory; }
    };

    std::optional<Contents> readContents();
    // Reads the file again under the lock and replaces it with its newest `keep` entries that
    // `wanted` takes.
    bool rewrite(qsizetype keep, const std::function<bool(const PlayedTitle &)> &wanted);
    // Makes the folder and takes the file's lock for one change; empty when either failed.
    ChangeLock lockForChange(const Action &action);
    std::unique_ptr<QFile> lockHistoryItself(const Action &action);
    QString lockPath() const;
    // Something other than a regular file at the lock's place is no lock of this program's
    // (it makes only files there), and reading it as one would block or never end.
    void clearLockPlace() const;
    bool makeFolder(const Action &action);
    void reportFailure(const Action &action, const QString &reason);

    const QString _folder;
    const QString _name;
    qsizetype _lines = 0;
    qint64 _size = 0;
    QList<const Action *> _reported;
};
