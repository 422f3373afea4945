// SPDX-License-Identifier: GPL-3.0-or-later
// The class server's write log read back from arbitrary bytes, as a start meets a part that
// a crash or a bad disk left: it takes whole groups only, and what it takes writes back to
// the very bytes it read. The input is groups' bodies, each given a right hash here (a
// changed byte of a hash is the log's own test's), or with its first byte odd the part's
// bytes as they stand.
//   input: [flags] then, per group: [files: 1 byte] [length: 2 bytes, little-endian] [body]
#include "results/WriteLog.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char *p = reinterpret_cast<const char *>(data) + 1;
    qsizetype left = qsizetype(size) - 1;
    QByteArray part;
    if (data[0] & 1)
        part = QByteArray(p, left);
    else
        while (left >= 3) {
            const quint32 files = quint8(p[0]);
            const qsizetype length = qMin<qsizetype>(qFromLittleEndian<quint16>(p + 1), left - 3);
            const QByteArray body(p + 3, length);
            p += 3 + length;
            left -= 3 + length;
            part += QByteArray("OWL1", 4);
            const quint32 count = qToLittleEndian(files);
            part.append(reinterpret_cast<const char *>(&count), 4);
            const quint64 n = qToLittleEndian(quint64(body.size()));
            part.append(reinterpret_cast<const char *>(&n), 8);
            part += QCryptographicHash::hash(body, QCryptographicHash::Blake2b_256);
            part += body;
        }
    qsizetype used = -1;
    const auto groups = Journal::WriteLog::decode(part, &used);
    if (used < 0 || used > part.size())
        std::abort();
    QByteArray again;
    for (const auto &group : groups)
        again += Journal::WriteLog::encode(group);
    if (again != part.left(used))
        std::abort();
    return 0;
}
