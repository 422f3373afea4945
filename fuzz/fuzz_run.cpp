// SPDX-License-Identifier: GPL-3.0-or-later
// One real window, kept across inputs, is put through a question file and a
// pupil's actions, both taken from the input. Whatever the file holds, the run must
// never show a state that a pupil could not be shown; such a state aborts.
//
// Input: two bytes (little-endian) give the length of the question file that
// follows; 0xFFFF means that all the rest is the file. What is left after the file
// is the script, one action a byte (see act()). A file may name pictures: none is
// beside it, so each such question stops the run, naming its line.

#include "form/AppErrors.h"
#include "form/Unit1.h"
#include "questions/QuestionGrammar.h"
#include "run/Outcome.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bounds the time one input can take, whatever its size.
constexpr size_t MaxActions = 32;
constexpr qint64 MaxTicksPerInput = 400;

const QString Sentinel = QStringLiteral("\u2400 left over");

// Where the fuzzer was started: its corpus, logs and crash files are relative to it.
QByteArray startDir;

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    if (::chdir(startDir.constData()) != 0)
        std::perror("chdir");
    std::fprintf(stderr, "==ormivar== broken: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

enum class Screen { Welcome, Question, Results, Stopped };

// A private current directory that holds only the question file.
struct Workdir {
    QByteArray path;
    QByteArray file;

    Workdir()
    {
        const char *tmp = std::getenv("TMPDIR");
        QByteArray base = tmp && *tmp ? QByteArray(tmp) : QByteArray("/tmp");
        struct stat st {};
        if (!(tmp && *tmp) && ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode))
            base = "/dev/shm";
        QByteArray templ = base + "/ormivar-fuzz.XXXXXX";
        if (!::mkdtemp(templ.data()))
            fail("mkdtemp", QString::fromLocal8Bit(std::strerror(errno)));
        path = templ;
        file = path + "/QWST.txt";
    }
    ~Workdir()
    {
        ::unlink(file.constData());
        ::rmdir(path.constData());
    }
};

struct Rig {
    Workdir work;
    int argc = 1;
    char name[9] = "fuzz_run";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    TForm1 form;

    QStringList boxes;
    bool firstInput = true;
    // The window's own named controls but the variant boxes, and each screen as the
    // set of those that show on it.
    QList<QWidget *> controls;
    // One bit a control: the window has more than 64 since its six variants.
    using Shown = std::bitset<128>;
    Shown welcome, question, typed, results, stopped;
    const QRegularExpression fileError{
        QStringLiteral("^Ошибка в файле вопросов QWST\\.txt, строка (\\d+): (.+)\\.$"),
        QRegularExpression::DotMatchesEverythingOption};

    // Of the current input.
    qint64 fileLines = 0;
    bool mayHaveRules = false;
    struct stat written {};
    qint64 accepted = 0; // Next presses taken since the run started
    qint64 ticks = 0;    // in this input

    Shown mask(const char *spaced) const
    {
        Shown m;
        for (const QString &name : QString::fromLatin1(spaced).split(QLatin1Char(' '))) {
            const auto at = std::find_if(controls.begin(), controls.end(),
                                         [&](QWidget *w) { return w->objectName() == name; });
            if (at == controls.end())
                fail("no such control", name);
            m.set(size_t(at - controls.begin()));
        }
        return m;
    }

    Rig()
    {
        for (QWidget *w : form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->objectName().isEmpty() && !qobject_cast<QCheckBox *>(w))
                controls << w;
        if (size_t(controls.size()) > Shown().size())
            fail("too many controls to follow");
        welcome = mask("Button4 Label11 Label26 Label27 Label28 Label29 Label30 Label31 Label32 "
                       "Label33 Label34 Label35 Label36 Label37");
        question = mask("Button1 Button3 Label9 Label10 Label11 Label20 Label21 Label22 Label23 "
                        "Label24 Label25 Label30 Panel1 ProgressBar1");
        // A typed answer: the field and its caption in place of the boxes.
        typed = question | mask("Label49 Edit3");
        results = mask("Button2 Button3 Label11 Label12 Label13 Label14 Label15 Label16 Label17 "
                       "Label18 Label19 Label30 Panel1");
        stopped = mask("Button2 Button3 Label11 Label30 Panel1");
        app.setQuitOnLastWindowClosed(false);
        // Every press of the input is a pupil's deliberate one, however fast they come.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        AppErrors::setPresenter([this](const QString &, const QString &text) { boxes << text; });
        // The script is the only clock.
        for (QTimer *t : form.findChildren<QTimer *>())
            t->stop();
        form.show();
        // Fonts and the platform are set up once, on the first paint, not in an input.
        QCoreApplication::processEvents();
    }
    ~Rig() { AppErrors::resetPresenter(); }

    void writeFile(const uint8_t *data, size_t size)
    {
        const int fd =
            ::open(work.file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("open for writing");
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                fail("write");
            done += size_t(n);
        }
        ::close(fd);
        if (::stat(work.file.constData(), &written) != 0)
            fail("stat");

        // Lines as the reader counts them: a final line without a line feed is one,
        // a leading byte-order mark (or a file that is only a part of one) is not text,
        // and a file in UTF-16 or UTF-32 is counted in its characters.
        fileLines = wideLines(reinterpret_cast<const char *>(data), size);
        // Rule lines (a time of the file's own) stand before the first «#».
        mayHaveRules = true;
        if (fileLines >= 0)
            return;
        size_t from = 0;
        if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
            from = 3;
        else if (size < 3 && std::memcmp(data, "\xEF\xBB\xBF", size) == 0)
            from = size;
        mayHaveRules = !(size > from && data[from] == '#');
        fileLines = 0;
        for (size_t i = from; i < size; ++i)
            fileLines += data[i] == '\n';
        if (size > from && data[size - 1] != '\n')
            ++fileLines;
    }

    // -1 for a file without a UTF-16 or UTF-32 byte-order mark.
    static qint64 wideLines(const char *data, size_t size)
    {
        static const struct {
            const char *mark;
            size_t size;
            QStringDecoder::Encoding encoding;
        } Wide[] = {
            {"\xFF\xFE\0\0", 4, QStringDecoder::Utf32LE},
            {"\0\0\xFE\xFF", 4, QStringDecoder::Utf32BE},
            {"\xFF\xFE", 2, QStringDecoder::Utf16LE},
            {"\xFE\xFF", 2, QStringDecoder::Utf16BE},
        };
        for (const auto &w : Wide)
            if (size >= w.size && std::memcmp(data, w.mark, w.size) == 0) {
                QStringDecoder decoder(w.encoding);
                const QString text =
                    decoder(QByteArrayView(data + w.size, qsizetype(size - w.size)));
                return text.count(QLatin1Char('\n')) +
                       (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')));
            }
        return -1;
    }

    QString names(const Shown &shown) const
    {
        QStringList n;
        for (int i = 0; i < controls.size(); ++i)
            if (shown.test(size_t(i)))
                n << controls[i]->objectName();
        return n.join(QLatin1Char(' '));
    }

    Screen screen() const
    {
        const TForm1::Boxes variants = form.QuestionBoxes();
        int boxesShown = 0;
        bool prefix = true;
        for (int k = 0; k < QuestionModel::MaxVariants; ++k) {
            if (variants[size_t(k)]->isVisible()) {
                prefix = prefix && boxesShown == k;
                ++boxesShown;
            }
        }
        Shown shown;
        for (int i = 0; i < controls.size(); ++i)
            if (controls[i]->isVisible())
                shown.set(size_t(i));
        if (shown == question) {
            if (!prefix)
                fail("variant boxes shown with a gap");
            return Screen::Question;
        }
        if (shown == typed) {
            if (boxesShown > 0)
                fail("variant boxes beside a typed answer's field");
            if (!form.Edit3->hasFocus() && form.focusWidget() != form.Edit3 &&
                form.focusWidget() != form.Button1 && form.focusWidget() != form.Button3)
                fail("a typed answer's question without the focus on its field");
            return Screen::Question;
        }
        if (boxesShown > 0)
            fail("variant boxes outside a question", names(shown));
        if (shown == welcome)
            return Screen::Welcome;
        if (shown == results)
            return Screen::Results;
        if (shown == stopped)
            return Screen::Stopped;
        fail("no screen of the program", names(shown));
    }

    static qint64 number(const QLabel *label, const char *what)
    {
        bool ok = false;
        const qint64 n = label->text().toLongLong(&ok);
        if (!ok)
            fail(what, label->text());
        return n;
    }

    void checkBox(const QString &text) const
    {
        const QRegularExpressionMatch m = fileError.match(text);
        if (!m.hasMatch())
            fail("a box that is not about the question file", text);
        const qint64 line = m.captured(1).toLongLong();
        // A file that ends too soon is reported on the line after its last.
        if (m.captured(2).startsWith(QStringLiteral("файл кончился"))
                ? line != fileLines + 1
                : line < 1 || line > fileLines)
            fail("the box names a line the file does not have",
                 QStringLiteral("%1 of %2: %3").arg(line).arg(fileLines).arg(text));
        // A near miss always says why; what the file holds shows, hidden or not.
        if (m.captured(2).trimmed().endsWith(QStringLiteral(", но")))
            fail("a near miss with no reason", text);
        if (std::any_of(text.begin(), text.end(), [](QChar c) {
                const auto k = c.category();
                return c != QLatin1Char(' ') &&
                       (k == QChar::Other_Control || k == QChar::Other_Format ||
                        k == QChar::Separator_Space);
            }))
            fail("a box with a character nobody sees", text);
    }

    void checkNothingWritten() const
    {
        DIR *d = ::opendir(work.path.constData());
        if (!d)
            fail("opendir");
        int entries = 0;
        bool onlyOurs = true;
        while (const dirent *e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            ++entries;
            onlyOurs = onlyOurs && !std::strcmp(e->d_name, "QWST.txt");
        }
        ::closedir(d);
        if (entries != 1 || !onlyOurs)
            fail("a file was made beside the question file");
        struct stat now {};
        if (::stat(work.file.constData(), &now) != 0 || now.st_ino != written.st_ino ||
            now.st_size != written.st_size || now.st_mtim.tv_nsec != written.st_mtim.tv_nsec ||
            now.st_mtim.tv_sec != written.st_mtim.tv_sec)
            fail("the question file was changed");
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd) || work.path != cwd)
            fail("the current directory moved");
    }

    enum class Step { Begin, Next, Other };

    // Everything that must hold after any action. lastNumber is the question
    // number shown before a Next, to tell a new question from the same one.
    void check(Step step, qsizetype boxesBefore, const QString &lastNumber)
    {
        checkNothingWritten();
        const Screen s = screen();
        const qsizetype newBoxes = boxes.size() - boxesBefore;
        if (newBoxes > 1)
            fail("more than one box for one action");
        if (newBoxes == 1) {
            checkBox(boxes.last());
            if (s != Screen::Stopped)
                fail("a box, and the run was not stopped", boxes.last());
        }
        // A question is worth four unless «Баллы:» says up to MaxWorth.
        if (form.Score < 0 || form.Score > QuestionGrammar::MaxWorth * accepted)
            fail("more points than the questions answered allow",
                 QStringLiteral("%1 for %2").arg(form.Score).arg(accepted));

        switch (s) {
        case Screen::Welcome:
            if (!firstInput)
                fail("back on the welcome screen");
            break;
        case Screen::Question: {
            const qint64 shownNumber = number(form.Label10, "question number");
            if (shownNumber != accepted + 1 || shownNumber > form.QuestionCount)
                fail("question number", QStringLiteral("%1 after %2 answered, %3 in the file")
                                            .arg(shownNumber)
                                            .arg(accepted)
                                            .arg(form.QuestionCount));
            if (form.TimeLeft < 1 || form.TimeLeft > form.TotalTime ||
                (!mayHaveRules && form.TotalTime != 20 * form.QuestionCount) ||
                number(form.Label22, "seconds left") != form.TimeLeft)
                fail("the countdown",
                     QStringLiteral("%1 of %2").arg(form.TimeLeft).arg(form.TotalTime));
            const bool fresh =
                step == Step::Begin || (step == Step::Next && form.Label10->text() != lastNumber);
            for (const QCheckBox *b : form.QuestionBoxes())
                if (fresh && b->isVisible() && b->text() == Sentinel)
                    fail("a new question shows variants it does not have");
            break;
        }
        case Screen::Results: {
            // Six variants make a box worth a sixth: the points are shown with a comma.
            const Outcome::Points scored{form.Score * Outcome::Points::Unit + form.ScoreFraction};
            const QString points = form.Label14->text();
            const qint64 maximum = number(form.Label17, "maximum");
            const QString grade = form.Label19->text();
            const QString expected =
                QString::number(Outcome::grade(scored, maximum, Rules::Scale()));
            if (grade != expected)
                fail("grade", QStringLiteral("%1 for %2 of %3").arg(grade, points).arg(maximum));
            if (maximum < form.QuestionCount ||
                maximum > QuestionGrammar::MaxWorth * form.QuestionCount)
                fail("maximum",
                     QStringLiteral("%1 for %2 questions").arg(maximum).arg(form.QuestionCount));
            if (points != scored.shown() || scored.sixtieths < 0 ||
                scored.sixtieths > maximum * Outcome::Points::Unit)
                fail("points", QStringLiteral("%1 shown, %2 scored, of %3")
                                   .arg(points, scored.shown())
                                   .arg(maximum));
            // Reached through Next, the results come after the last question.
            if (step == Step::Next && accepted != form.QuestionCount)
                fail("the results after fewer or more questions than the file has",
                     QStringLiteral("%1 answered of %2").arg(accepted).arg(form.QuestionCount));
            break;
        }
        case Screen::Stopped:
            if (form.Label1->text() != QStringLiteral("Проверку знаний пришлось остановить:"))
                fail("a stopped run without its message", form.Label1->text());
            break;
        }
    }

    void markStale()
    {
        for (QCheckBox *b : form.QuestionBoxes())
            b->setText(Sentinel);
    }

    // Starts a fresh run as the first or a later pupil would.
    void begin()
    {
        boxes.clear();
        const qsizetype before = 0;
        markStale();
        if (form.Button4->isVisible())
            form.Button4->click();
        else
            AppErrors::guard([this] { form.Button2Click(); }); // from any screen
        if (form.Score == 0)
            accepted = 0;
        ticks = 0;
        check(Step::Begin, before, QString());
    }

    void tick(qint64 n)
    {
        for (; n > 0 && ticks < MaxTicksPerInput; --n, ++ticks)
            AppErrors::guard([this] { form.Timer1Timer(); });
    }

    // Low three bits: what; high five: which, or how much.
    void act(uint8_t op)
    {
        const qsizetype before = boxes.size();
        const int arg = op >> 3;
        Step step = Step::Other;
        QString lastNumber;
        switch (op & 7) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Boxes 1 to 4; with 0x40, the first two are the fifth and sixth.
            const int k = (op & 3) + ((op & 0x40) && (op & 3) < 2 ? 4 : 0);
            QCheckBox *const box = form.QuestionBoxes()[size_t(k)];
            if (box->isVisible())
                box->click();
            // On a typed answer, what the pupil types: a character of the answers' kinds.
            if (form.Edit3->isVisible()) {
                static const QString typeable = QStringLiteral("0123456789,.- Яяz\t");
                form.Edit3->insert(typeable.mid((op >> 2) % typeable.size(), 1));
            }
            break;
        }
        case 4:
            if (!form.Button1->isVisible())
                break;
            step = Step::Next;
            lastNumber = form.Label10->text();
            ++accepted;
            markStale();
            form.Button1->click();
            break;
        case 5:
            if (!form.Button2->isVisible())
                break;
            markStale();
            form.Button2->click();
            step = Step::Begin;
            if (form.Score == 0)
                accepted = 0;
            break;
        case 6: tick((arg & 3) + 1); break;
        case 7:
            // Runs out the clock: the tick that reaches 0 is the one that matters.
            if (arg < 24) {
                tick(form.TimeLeft > 0 ? form.TimeLeft : (arg & 3) + 1);
                break;
            }
            if (!form.Button3->isVisible())
                break;
            form.Button3->click();
            if (form.isVisible())
                fail("Exit left the window open");
            form.show();
            break;
        }
        check(step, before, lastNumber);
    }
};

Rig *rig = nullptr;

} // namespace

// Not at exit either: what is lost there is lost at set-up, by the libraries under Qt.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        fail("getcwd");
    startDir = cwd;
    // Defaults of our own, unless given. A crash inside an input happens in the run's
    // directory; its file belongs where the fuzzer was started, as usual. Qt keeps
    // caches that grow during an input and the libraries under it lose a little at
    // set-up: per-input leak checks would only slow the fuzzer down to a crawl and
    // report them; the sanitizer test suite and the soak test look for leaks.
    static std::vector<char *> args(*argv, *argv + *argc);
    const auto given = [](const char *flag) {
        return std::any_of(args.begin(), args.end(), [flag](const char *a) {
            return !std::strncmp(a, flag, std::strlen(flag));
        });
    };
    static QByteArray prefix = "-artifact_prefix=" + startDir + "/";
    static char noLeaks[] = "-detect_leaks=0";
    if (!given("-artifact_prefix=") && !given("-exact_artifact_path="))
        args.push_back(prefix.data());
    if (!given("-detect_leaks="))
        args.push_back(noLeaks);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static Rig r;
    rig = &r;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t stated = size >= 2 ? size_t(data[0] | data[1] << 8) : 0;
    const size_t body = size >= 2 ? size - 2 : 0;
    const size_t fileSize = stated == 0xFFFF ? body : std::min(stated, body);
    const uint8_t *file = data + (size >= 2 ? 2 : size);
    // The program reads QWST.txt from the current directory; libFuzzer's own files
    // stay where it was started.
    if (::chdir(rig->work.path.constData()) != 0)
        fail("chdir");
    rig->writeFile(file, fileSize);
    rig->begin();
    rig->firstInput = false;
    const uint8_t *script = file + fileSize;
    const size_t actions = std::min(body - fileSize, MaxActions);
    for (size_t i = 0; i < actions; ++i)
        rig->act(script[i]);
    // Lets the window paint whatever the file made of it.
    QCoreApplication::processEvents();
    if (::chdir(startDir.constData()) != 0)
        fail("chdir");
    return 0;
}
