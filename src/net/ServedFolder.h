// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The served test's copy on the pupil's PC, a folder per run in the user's runtime folder
// ($XDG_RUNTIME_DIR/ormivar: owner-only, emptied at logout; on Windows the user's own
// temporary folder): run-NAME beside its lock run-NAME.lock, the lock taken before the folder
// is made and given up after it is gone. A program killed mid-run leaves both; the next
// start removes the folders whose lock no running program holds.

#include <QLockFile>
#include <QString>

#include <memory>

class ServedFolder {
public:
    // In root; empty: defaultRoot(). A root that is not this user's own real folder (a
    // symlink, another's, open to others) is not used: the system's temporary folder then
    // holds the run's folder as before, with nothing to clean.
    explicit ServedFolder(const QString &root = QString());
    ~ServedFolder();
    ServedFolder(const ServedFolder &) = delete;
    ServedFolder &operator=(const ServedFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

    static QString defaultRoot();
    // Removes from root (empty: defaultRoot()) the run folders nobody running holds: only
    // this user's real folders by our names; a symlink is never followed, in them or in
    // their place. How many went.
    static int cleanLeftovers(const QString &root = QString());

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_fallback = false;
};
