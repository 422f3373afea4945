// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The class server's own certificate: an EC P-256 key and a self-signed certificate made
// with OpenSSL on the first start and kept, so that the pin in the lab's settings file stays
// the same from lesson to lesson.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace Certificate {

struct Pair {
    QSslCertificate certificate;
    QSslKey key;
    QString error; // why there is none; empty when made or read
    explicit operator bool() const { return error.isEmpty(); }
};

// Reads dir/cert.pem and dir/key.pem, or makes them when neither is there (the key 0600,
// the folder 0700). names: the host names and addresses the certificate is for.
Pair ensure(const QString &dir, const QStringList &names);
// The host's name and the addresses of its up interfaces.
QStringList hostNames();

} // namespace Certificate
