// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the report would otherwise hold a run of, kept on disk: records appended to a
// temporary file and read back in order as often as needed, and sorted there a few thousand
// at a time, the sorted pieces then merged. A term's folder needs no more memory than a
// few thousand runs do.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

class QFile;

namespace Spill {

struct State;

// Records of bytes, each after its length, in a temporary file of their own, made with the
// first record.
class Store {
public:
    Store();
    ~Store();
    Store(Store &&) noexcept;
    Store &operator=(Store &&) noexcept;

    void append(const QByteArray &record);
    qint64 count() const { return m_count; }
    // Where the next record will start.
    qint64 end() const { return m_end; }
    // False once a record could not be written or read back: what was read is incomplete.
    bool ok() const;
    // Marks what this store holds as incomplete.
    void fail() const;

    class Reader {
    public:
        // count records from the one that starts at offset.
        Reader(const Store &store, qint64 offset, qint64 count);
        ~Reader();
        Reader(Reader &&) noexcept;
        Reader &operator=(Reader &&) noexcept;
        bool next(QByteArray &record);
        // Marks the store as incomplete, and reads no more.
        void fail();

    private:
        std::unique_ptr<QFile> m_file;
        State *m_state = nullptr; // the store's, which stays where it is when moved
        qint64 m_left = 0;
    };
    Reader reader() const { return Reader(*this, 0, m_count); }

private:
    std::unique_ptr<State> m_state;
    qint64 m_count = 0, m_end = 0;
};

// A record's fields written one after another, each a multiple of two bytes long: the text
// of a string is read in place.
class Out {
public:
    explicit Out(QByteArray &bytes) : m_bytes(bytes) {}
    template <class T> void pod(const T &v)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 2 == 0);
        m_bytes.append(reinterpret_cast<const char *>(&v), qsizetype(sizeof v));
    }
    template <class T> void pods(const T *v, qint32 n)
    {
        pod(n);
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 2 == 0);
        m_bytes.append(reinterpret_cast<const char *>(v), qsizetype(sizeof(T)) * n);
    }
    void text(const QString &s) { pods(s.utf16(), qint32(s.size())); }

private:
    QByteArray &m_bytes;
};

class In {
public:
    explicit In(const QByteArray &bytes)
        : m_at(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {}
    template <class T> T pod()
    {
        T v{};
        take(&v, sizeof v);
        return v;
    }
    // n items into out, which count() sizes.
    qint32 count(size_t itemSize)
    {
        const qint32 n = pod<qint32>();
        if (n < 0 || size_t(m_end - m_at) / itemSize < size_t(n))
            return m_ok = false, 0;
        return n;
    }
    template <class T> void pods(T *out, qint32 n) { take(out, sizeof(T) * size_t(n)); }
    QString text()
    {
        const qint32 n = count(2);
        QString s(n, Qt::Uninitialized);
        take(s.data(), size_t(n) * 2);
        return s;
    }
    // Whole and nothing left over.
    bool done() const { return m_ok && m_at == m_end; }

private:
    void take(void *out, size_t n)
    {
        if (n == 0)
            return;
        if (!m_ok || size_t(m_end - m_at) < n) {
            m_ok = false;
            return;
        }
        std::memcpy(out, m_at, n);
        m_at += n;
    }
    const char *m_at, *m_end;
    bool m_ok = true;
};

// T's records through a codec, shared with the files sorted from this one:
// codec.encode(QByteArray &, const T &) and codec.decode(const QByteArray &, T &) -> bool.
template <class T, class Codec> class File {
public:
    explicit File(std::shared_ptr<Codec> codec = std::make_shared<Codec>())
        : m_codec(std::move(codec))
    {}
    // Another file's records, read through another codec of the same bytes.
    File(Store &&store, std::shared_ptr<Codec> codec)
        : m_store(std::move(store)), m_codec(std::move(codec))
    {}
    Store release() && { return std::move(m_store); }
    void append(const T &v)
    {
        m_scratch.clear();
        m_codec->encode(m_scratch, v);
        m_store.append(m_scratch);
    }
    qint64 size() const { return m_store.count(); }
    bool empty() const { return m_store.count() == 0; }
    bool ok() const { return m_store.ok(); }
    void fail() const { m_store.fail(); }
    const std::shared_ptr<Codec> &codec() const { return m_codec; }
    const Store &store() const { return m_store; }

    // The records in order; a record that does not decode ends them, and the file is then
    // not ok().
    class Cursor {
    public:
        Cursor(const File &f, qint64 offset, qint64 count)
            : m_reader(f.m_store, offset, count), m_codec(f.m_codec.get())
        {
            advance();
        }
        bool valid() const { return m_valid; }
        T &operator*() { return m_value; }
        T *operator->() { return &m_value; }
        void advance()
        {
            m_valid = m_reader.next(m_bytes);
            if (m_valid && !m_codec->decode(m_bytes, m_value)) {
                m_reader.fail();
                m_valid = false;
            }
        }
        struct End {};
        bool operator!=(End) const { return m_valid; }
        void operator++() { advance(); }

    private:
        Store::Reader m_reader;
        const Codec *m_codec;
        QByteArray m_bytes;
        T m_value{};
        bool m_valid = false;
    };
    Cursor begin() const { return Cursor(*this, 0, m_store.count()); }
    typename Cursor::End end() const { return {}; }

private:
    Store m_store;
    std::shared_ptr<Codec> m_codec;
    QByteArray m_scratch;
};

// Everything added, in less's order, ties in the order added: sorted in memory a piece at a
// time, the pieces kept on disk and merged, at most a few dozen at once.
template <class T, class Codec, class Less> class Sorter {
public:
    Sorter(std::shared_ptr<Codec> codec, Less less, size_t piece = 2048)
        : m_codec(std::move(codec)), m_less(std::move(less)), m_piece(piece), m_pieces(m_codec)
    {}
    void add(T &&v)
    {
        m_held.push_back(std::move(v));
        if (m_held.size() >= m_piece)
            spill(m_pieces, m_spans);
    }
    File<T, Codec> finish()
    {
        File<T, Codec> out(m_codec);
        if (m_spans.empty()) {
            std::stable_sort(m_held.begin(), m_held.end(), m_less);
            for (const T &v : m_held)
                out.append(v);
            m_held.clear();
            return out;
        }
        spill(m_pieces, m_spans);
        File<T, Codec> from = std::move(m_pieces);
        std::vector<Span> spans = std::move(m_spans);
        while (spans.size() > FanIn) {
            File<T, Codec> to(m_codec);
            std::vector<Span> merged;
            for (size_t i = 0; i < spans.size(); i += FanIn) {
                const qint64 at = to.store().end(), before = to.size();
                merge(from, spans, i, std::min(spans.size(), i + FanIn), to);
                merged.push_back({at, to.size() - before});
            }
            if (!from.ok())
                break;
            from = std::move(to);
            spans = std::move(merged);
        }
        merge(from, spans, 0, spans.size(), out);
        if (!from.ok())
            out.fail();
        return out;
    }

private:
    static constexpr size_t FanIn = 64;
    struct Span {
        qint64 offset, count;
    };
    void spill(File<T, Codec> &to, std::vector<Span> &spans)
    {
        std::stable_sort(m_held.begin(), m_held.end(), m_less);
        const qint64 at = to.store().end();
        for (const T &v : m_held)
            to.append(v);
        spans.push_back({at, qint64(m_held.size())});
        m_held.clear();
    }
    void merge(const File<T, Codec> &from, const std::vector<Span> &spans, size_t first,
               size_t last, File<T, Codec> &to)
    {
        std::vector<typename File<T, Codec>::Cursor> heads;
        heads.reserve(last - first);
        for (size_t i = first; i < last; ++i)
            heads.emplace_back(from, spans[i].offset, spans[i].count);
        // The heap's top is the least head; of equal heads, the earlier piece's.
        auto later = [&](size_t a, size_t b) {
            if (m_less(*heads[b], *heads[a]))
                return true;
            return !m_less(*heads[a], *heads[b]) && a > b;
        };
        std::priority_queue<size_t, std::vector<size_t>, decltype(later)> queue(later);
        for (size_t i = 0; i < heads.size(); ++i)
            if (heads[i].valid())
                queue.push(i);
        while (!queue.empty()) {
            const size_t i = queue.top();
            queue.pop();
            to.append(*heads[i]);
            heads[i].advance();
            if (heads[i].valid())
                queue.push(i);
        }
    }
    std::shared_ptr<Codec> m_codec;
    Less m_less;
    size_t m_piece;
    std::vector<T> m_held;
    File<T, Codec> m_pieces;
    std::vector<Span> m_spans;
};

} // namespace Spill
