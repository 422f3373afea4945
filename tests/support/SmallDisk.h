// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A disk of 16 KiB for a test that must fill one without filling the machine's: a tmpfs
// mounted inside the test's folder (root, Linux), unmounted again when the test is done.

#include <QDir>
#include <QProcess>
#include <QString>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

struct SmallDisk {
    QString path;
    QString missing; // why there is none here; empty when mounted

    explicit SmallDisk(const QString &at) : path(at)
    {
#ifdef Q_OS_WIN
        missing = QStringLiteral("a small tmpfs is Linux's");
#else
        if (::geteuid() != 0) {
            missing = QStringLiteral("mounting a small tmpfs needs root");
            return;
        }
        QDir().mkpath(path);
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=16k"), QStringLiteral("tmpfs"), path}) != 0)
            missing = QStringLiteral("no tmpfs here");
#endif
    }
    ~SmallDisk()
    {
        if (missing.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {path});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
};
