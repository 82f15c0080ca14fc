#pragma once

#include <QString>

#include <functional>
#include <optional>

// A folder of this run's own for files that only this user may read. Under $XDG_RUNTIME_DIR
// (per user, mode 0700, cleared at logout) it is "<name>/run-XXXXXX"; without it, a folder
// "<name>-XXXXXX" that mkdtemp makes in the temporary directory, so nobody else can take the
// name first. The run holds a lock on its folder while it lives: the lock, unlike a process id
// that may come again, tells a sweep of another run whether the folder is still in use.
class PrivateFolder final {
public:
    // Says which of a folder's files are ours to remove, by name; only plain files are offered.
    using FileFilter = std::function<bool(const QString &fileName)>;

    explicit PrivateFolder(QString name);
    // Lets the lock go; the folder stays for a later sweep unless remove() took it.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Where the folders are made: $XDG_RUNTIME_DIR when it is set, otherwise the temporary
    // directory.
    static QString place();

    // This run's folder, made on first use; nothing when it cannot be made, and why in `failure`.
    std::optional<QString> ensure(QString *failure = nullptr);
    // Removes the files `isOurs` accepts, then the folder when nothing else is left in it, and
    // lets it go; a later ensure() makes a new one.
    void remove(const FileFilter &isOurs);

    // Removes what runs that ended left under `name` in place(): in each folder of theirs whose
    // lock nobody holds, the files `isOurs` accepts, and the folder when that empties it.
    // Folders of live runs and everything not made as ours stay. Gives the files removed.
    static int sweepEnded(const QString &name, const FileFilter &isOurs);

private:
    const QString _name;
    QString _path;
    // Open with its lock held while this run owns the folder, otherwise -1.
    int _lockedFolder = -1;
};
