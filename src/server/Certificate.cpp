// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/Certificate.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace Certificate {

namespace {

// Supplies the server's TLS key and certificate, from disk when both files are there and freshly
// made when neither is. ensure drives it: make builds both as PEM in memory with OpenSSL, save
// writes each file, and then the files are read back with Qt, so a fresh pair and a kept one go
// through the same parse. Failures travel as text and end up in Pair::error. The OpenSSL objects
// are held by unique_ptr with the matching free function, so an early return releases them.
template <typename T, void (*F)(T *)> struct Free {
    void operator()(T *p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Free<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Free<BIO, BIO_free_all>>;
using Ext = std::unique_ptr<X509_EXTENSION, Free<X509_EXTENSION, X509_EXTENSION_free>>;
using Bignum = std::unique_ptr<BIGNUM, Free<BIGNUM, BN_free>>;

QByteArray bytesOf(BIO *bio)
{
    // The memory belongs to the BIO, so the bytes are copied out before the caller's BIO is freed.
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

// A name goes into the extension's text only when it cannot end or extend the list.
bool plainDnsName(const QString &name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    for (QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'-' || c == u'.'))
            return false;
    return true;
}

// The key and the certificate as PEM, or why OpenSSL could not make them.
bool make(const QStringList &names, QByteArray &certPem, QByteArray &keyPem, QString &error)
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Cert x(X509_new());
    Bignum serial(BN_new());
    if (!key || !x || !serial) {
        error = QStringLiteral("OpenSSL не создал ключ");
        return false;
    }
    // Version fields count from 0, so 2 means X.509 v3, which extensions need. The start lies a
    // day back, which leaves room for a client whose clock runs behind. The chain stops at the
    // first failure, and ok carries it to the end.
    bool ok = X509_set_version(x.get(), 2) == 1 &&
              BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x.get())) != nullptr &&
              X509_gmtime_adj(X509_getm_notBefore(x.get()), -24 * 3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(x.get()), 10L * 366 * 24 * 3600) != nullptr &&
              X509_set_pubkey(x.get(), key.get()) == 1;
    // This points into x and is not freed separately.
    X509_NAME *subject = X509_get_subject_name(x.get());
    const QByteArray cn = QStringLiteral("Ормивар").toUtf8();
    // The issuer is copied from the subject, so the name entry has to be added first; equal names
    // are what a self-signed certificate needs.
    ok = ok &&
         X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char *>(cn.constData()), -1, -1,
                                    0) == 1 &&
         X509_set_issuer_name(x.get(), subject) == 1;
    QStringList alt;
    for (const QString &n : names) {
        const QHostAddress address(n);
        if (!address.isNull())
            alt << QStringLiteral("IP:") + address.toString();
        else if (plainDnsName(n))
            alt << QStringLiteral("DNS:") + n;
    }
    if (ok && !alt.isEmpty()) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
        const QByteArray value = alt.join(u',').toLatin1();
        Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, value.constData()));
        ok = ext && X509_add_ext(x.get(), ext.get(), -1) == 1;
    }
    // Signed last, because the signature covers the fields and the extension set above.
    ok = ok && X509_sign(x.get(), key.get(), EVP_sha256()) > 0;
    Bio certBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
    // No cipher is passed, so the key is written as unencrypted PEM and ensure can read it back
    // without a passphrase.
    ok = ok && certBio && keyBio && PEM_write_bio_X509(certBio.get(), x.get()) == 1 &&
         PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
             1;
    if (!ok) {
        error = QStringLiteral("OpenSSL не создал сертификат");
        return false;
    }
    certPem = bytesOf(certBio.get());
    keyPem = bytesOf(keyBio.get());
    return true;
}

QString save(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    // Before a byte of the key is written.
    f.setPermissions(mode);
    // QSaveFile replaces the target only in commit, so a short write or a full disk leaves a file
    // that was there before as it was.
    if (f.write(bytes) != bytes.size() || !f.commit())
        return f.errorString();
    return QString();
}

} // namespace

QStringList hostNames()
{
    QStringList names{QHostInfo::localHostName(), QStringLiteral("localhost")};
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        // IPv4 addresses are taken from each interface that is up; of the IPv6 ones only loopback
        // gets in.
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol || e.ip().isLoopback())
                names << e.ip().toString();
    }
    names.removeDuplicates();
    return names;
}

Pair ensure(const QString &dir, const QStringList &names)
{
    Pair pair;
    const QString certPath = dir + QStringLiteral("/cert.pem"),
                  keyPath = dir + QStringLiteral("/key.pem");
    const bool haveCert = QFile::exists(certPath), haveKey = QFile::exists(keyPath);
    if (haveCert != haveKey) {
        pair.error = QStringLiteral("в папке %1 есть только один из файлов cert.pem и key.pem; "
                                    "уберите его, чтобы создать сертификат заново")
                         .arg(QDir::toNativeSeparators(dir));
        return pair;
    }
    if (!haveCert) {
        if (!QDir().mkpath(dir) ||
            !QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner)) {
            pair.error =
                QStringLiteral("не удалось создать папку %1").arg(QDir::toNativeSeparators(dir));
            return pair;
        }
        QByteArray certPem, keyPem;
        if (!make(names, certPem, keyPem, pair.error))
            return pair;
        // The key first: a certificate without its key would be refused at the next start.
        QString why = save(keyPath, keyPem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (why.isEmpty())
            why = save(certPath, certPem,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
        if (!why.isEmpty()) {
            pair.error = QStringLiteral("не удалось записать сертификат в %1: %2")
                             .arg(QDir::toNativeSeparators(dir), why);
            return pair;
        }
    }
    QFile cert(certPath), key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        pair.error = QStringLiteral("не удалось прочитать сертификат из %1")
                         .arg(QDir::toNativeSeparators(dir));
        return pair;
    }
    pair.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    pair.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (pair.certificate.isNull() || pair.key.isNull())
        pair.error = QStringLiteral("файлы cert.pem и key.pem в %1 не читаются как сертификат и "
                                    "ключ EC")
                         .arg(QDir::toNativeSeparators(dir));
    return pair;
}

} // namespace Certificate
