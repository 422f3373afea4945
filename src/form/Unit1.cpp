// SPDX-License-Identifier: GPL-3.0-or-later
#include "form/Unit1.h"

#include "base/SafeText.h"

#include "form/Accessibility.h"
#include "form/AppErrors.h"
#include "form/Contrast.h"
#include "form/FocusMark.h"
#include "form/Fonts.h"
#include "form/LongText.h"
#include "form/PictureImage.h"
#include "form/ServerTime.h"
#include "form/Speech.h"
#include "form/VideoSurface.h"
#include "media/MediaPlayer.h"
#include "media/MediaStack.h"
#include "questions/Charset.h"
#include "questions/PictureFile.h"
#include "questions/QuestionDraw.h"
#include "questions/QuestionGrammar.h"
#include "questions/QuestionModel.h"
#include "run/Outcome.h"
#include "run/Pupil.h"
#include "run/ReviewLog.h"
#include "run/Scoring.h"
#include "run/TypedAnswer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <variant>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <time.h>
#endif

const char *const TForm1::DefaultQuestionFile = "QWST.txt";

namespace {

const QColor FormColor(0, 223, 223);

enum class Ink { Text, Red, Yellow, Black, Lime };

QColor color(Ink ink)
{
    switch (ink) {
    case Ink::Red: return Qt::red;
    case Ink::Yellow: return Qt::yellow;
    case Ink::Black: return Qt::black;
    case Ink::Lime: return Qt::green;
    case Ink::Text: break;
    }
    return {};
}

// Code: the name screen's part for the class server, shown only in server mode.
enum class Screen { Always, Welcome, Question, Results, Intro, Pupil, Review, Code, Personal };

using Slot = std::variant<QLabel * TForm1::*, QFrame * TForm1::*, QCheckBox * TForm1::*,
                          QPushButton * TForm1::*, QProgressBar * TForm1::*,
                          VideoSurface * TForm1::*, QLineEdit * TForm1::*>;

struct Control {
    const char *name;
    Slot slot;
    Screen screen;
    bool inPanel;
    int left, top, width, height;
    const char *text;
    const char *font;
    Ink ink;
};

#define CONTROL(n) #n, &TForm1::n

// In stacking order: labels lie under the windowed controls, and a later
// windowed control lies over an earlier one. Creation order is also the tab order.
// clang-format off
const Control Controls[] = {
    {CONTROL(Label11), Screen::Always,   false,   8,   8,  90, 13, "Trevisk Corporation", "D", Ink::Text},
    {CONTROL(Label30), Screen::Always,   false, 640,   8,  31, 13, "Quorin", "D", Ink::Text},

    {CONTROL(Label26), Screen::Welcome,  false,  32,  96, 616, 38, "Добро пожаловать в Ормивар!", "C27b", Ink::Red},
    {CONTROL(Label27), Screen::Welcome,  false, 136, 160, 392, 26, "Данная программа проверит Ваши знания ", "C19", Ink::Text},
    {CONTROL(Label28), Screen::Welcome,  false, 144, 192, 364, 26, "по курсу ИНФОРМАТИКИ 10-11 классов", "C19", Ink::Text},
    {CONTROL(Label31), Screen::Welcome,  false, 200, 216, 216, 29, "следующим образом:", "C21", Ink::Text},
    {CONTROL(Label32), Screen::Welcome,  false,   8, 248, 561, 18, "Вам будут задаваться вопросы, на каждый из которых Вы должны ответить за 20 секунд", "C13", Ink::Red},
    {CONTROL(Label33), Screen::Welcome,  false,   8, 264, 346, 18, "За каждый вопрос можно получить максимум 4 балла", "C13", Ink::Red},
    {CONTROL(Label34), Screen::Welcome,  false,   8, 280, 273, 18, "Баллы снижаются за неправильные ответы", "C13", Ink::Red},
    {CONTROL(Label35), Screen::Welcome,  false,   8, 296, 390, 18, "Исходя из полученных баллов в конце теста ставится оценка", "C13", Ink::Red},
    {CONTROL(Label36), Screen::Welcome,  false,   8, 312, 436, 23, "P.S.  На один вопрос может быть несколько ответов!!!", "C16b", Ink::Red},
    {CONTROL(Label37), Screen::Welcome,  false, 224, 336, 136, 26, "Желаю удачи...", "C19i", Ink::Red},
    {CONTROL(Label29), Screen::Welcome,  false, 224, 368, 240, 13, "Для начала тестирования нажмите эту кнопку.", "D", Ink::Text},

    {CONTROL(Label9),  Screen::Question, false, 272,   8, 107, 30, "Вопрос №", "C21b", Ink::Text},
    {CONTROL(Label10), Screen::Question, false, 392,   8,  80, 30, "Label10", "C21b", Ink::Red},
    {CONTROL(Label21), Screen::Question, false, 248, 376, 119, 13, "Время на все вопросы:", "D", Ink::Text},
    {CONTROL(Label20), Screen::Question, false, 376, 376,  38, 13, "Label20", "D", Ink::Text},
    {CONTROL(Label24), Screen::Question, false, 440, 376,  21, 13, "сек.", "D", Ink::Text},
    {CONTROL(Label23), Screen::Question, false, 248, 392,  98, 13, "Времени осталось:", "D", Ink::Text},
    {CONTROL(Label22), Screen::Question, false, 376, 392,  38, 13, "Label22", "D", Ink::Text},
    {CONTROL(Label25), Screen::Question, false, 440, 392,  21, 13, "сек.", "D", Ink::Text},

    {CONTROL(Label12), Screen::Results,  false, 200, 224, 268, 38, "Проверка закончена", "C27b", Ink::Yellow},
    {CONTROL(Label13), Screen::Results,  false, 208, 264, 112, 27, "Вы набрали", "C19b", Ink::Text},
    {CONTROL(Label14), Screen::Results,  false, 328, 264,  39, 30, "100", "C21b", Ink::Red},
    {CONTROL(Label15), Screen::Results,  false, 376, 264,  80, 27, "балл(ов)", "C19b", Ink::Text},
    {CONTROL(Label16), Screen::Results,  false, 280, 296,  20, 27, "из", "C19b", Ink::Text},
    {CONTROL(Label17), Screen::Results,  false, 320, 296,  80, 30, "Label17", "C21b", Ink::Red},
    {CONTROL(Label18), Screen::Results,  false, 208, 328, 142, 30, "Ваша оценка:", "C21b", Ink::Text},
    {CONTROL(Label19), Screen::Results,  false, 368, 328,  80, 30, "Label19", "C21b", Ink::Red},

    // A typed answer's field, first in the tab order; hidden for a question with variants.
    {CONTROL(Label49),      Screen::Question, false, 104, 216, 300,  26, "Введите ответ:", "C19", Ink::Text},
    {CONTROL(Edit3),        Screen::Question, false, 104, 248, 400,  36, "Ваш ответ", "C19b", Ink::Text},
    {CONTROL(Button1),      Screen::Question, false,  64, 408, 145,  33, "Вперед", "C21b", Ink::Red},
    {CONTROL(Button3),      Screen::Question, false, 496, 408, 137,  33, "Выход", "C21b", Ink::Black},
    {CONTROL(Panel1),       Screen::Question, false,  24,  40, 633, 153, "", "D", Ink::Lime},
    {CONTROL(Label1),       Screen::Question, true,    8,  16,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label2),       Screen::Question, true,    8,  32,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label3),       Screen::Question, true,    8,  48,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label4),       Screen::Question, true,    8,  64,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label5),       Screen::Question, true,    8,  80,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label6),       Screen::Question, true,    8,  96,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label7),       Screen::Question, true,    8, 112,   3,  13, "", "D", Ink::Text},
    {CONTROL(Label8),       Screen::Question, true,    8, 128,   3,  13, "", "D", Ink::Text},
    {CONTROL(CheckBox1),    Screen::Question, false, 104, 216, 497,  49, "CheckBox1", "C19b", Ink::Text},
    {CONTROL(CheckBox2),    Screen::Question, false, 104, 264, 513,  33, "CheckBox2", "C19b", Ink::Text},
    {CONTROL(CheckBox3),    Screen::Question, false, 104, 304, 505,  33, "CheckBox3", "C19b", Ink::Text},
    {CONTROL(CheckBox4),    Screen::Question, false, 104, 344, 513,  33, "CheckBox4", "C19b", Ink::Text},
    // Only for a question of five or six variants; placed by VariantPlace.
    {CONTROL(CheckBox9),    Screen::Question, false, 104, 344, 513,  31, "CheckBox9", "C19b", Ink::Text},
    {CONTROL(CheckBox10),   Screen::Question, false, 104, 344, 513,  31, "CheckBox10", "C19b", Ink::Text},
    {CONTROL(Button2),      Screen::Results,  false, 280, 405, 145,  33, "Заново", "C21b", Ink::Red},
    {CONTROL(ProgressBar1), Screen::Question, false, 216, 408, 273,  33, "", "", Ink::Text},
    {CONTROL(Button4),      Screen::Welcome,  false, 192, 384, 305,  33, "Начать проверку знаний", "C21b", Ink::Text},
    {CONTROL(OleContainer1), Screen::Intro,   false,   0,  -8, 644, 511, "", "", Ink::Text},

    // Only with a results folder: who takes the test, and where the result went.
    {CONTROL(Label40), Screen::Pupil,    false, 144, 112, 400, 26, "Заполните оба поля и нажмите «Далее».", "C16b", Ink::Red},
    {CONTROL(Label38), Screen::Pupil,    false, 144, 164, 160, 26, "Фамилия и имя", "C19", Ink::Text},
    {CONTROL(Label39), Screen::Pupil,    false, 144, 212, 160, 26, "Класс", "C19", Ink::Text},
    {CONTROL(Label41), Screen::Results,  false, 120, 368, 448, 13, "Результат сохранён на этом компьютере: папка учителя сейчас недоступна.", "D", Ink::Text},
    {CONTROL(Edit1),   Screen::Pupil,    false, 312, 160, 240, 32, "Фамилия и имя", "C19", Ink::Text},
    {CONTROL(Edit2),   Screen::Pupil,    false, 312, 208, 120, 32, "Класс", "C19", Ink::Text},
    // Only with the class server: the lesson's code, and what the server said.
    {CONTROL(Label53), Screen::Code,     false, 144, 260, 160, 26, "Код урока", "C19", Ink::Text},
    {CONTROL(Edit4),   Screen::Code,     false, 312, 256, 120, 32, "Код урока", "C19", Ink::Text},
    {CONTROL(Label54), Screen::Code,     false, 144, 304, 400, 72, "", "C13b", Ink::Red},
    // Only with a class list that has personal codes.
    {CONTROL(Label57), Screen::Personal, false, 144, 308, 160, 26, "Личный код", "C19", Ink::Text},
    {CONTROL(Edit5),   Screen::Personal, false, 312, 304, 120, 32, "Личный код", "C19", Ink::Text},
    {CONTROL(Button5), Screen::Pupil,    false, 192, 384, 305, 33, "Далее", "C21b", Ink::Text},

    // Only with a review: after the grade, the questions again with the pupil's ticks.
    {CONTROL(Label42),   Screen::Review,  false, 120,  8, 448,  30, "", "C21b", Ink::Text},
    {CONTROL(Label43),   Screen::Review,  false, 24,  40, 633, 153, "", "D", Ink::Text},
    {CONTROL(Label44),   Screen::Review,  false, 16, 228,  84,  20, "", "C13b", Ink::Red},
    {CONTROL(Label45),   Screen::Review,  false, 16, 272,  84,  20, "", "C13b", Ink::Red},
    {CONTROL(Label46),   Screen::Review,  false, 16, 312,  84,  20, "", "C13b", Ink::Red},
    {CONTROL(Label47),   Screen::Review,  false, 16, 352,  84,  20, "", "C13b", Ink::Red},
    {CONTROL(Label58),   Screen::Review,  false, 16, 352,  84,  20, "", "C13b", Ink::Red},
    {CONTROL(Label59),   Screen::Review,  false, 16, 352,  84,  20, "", "C13b", Ink::Red},
    {CONTROL(Label48),   Screen::Review,  false, 104, 380, 400, 22, "", "C16b", Ink::Red},
    {CONTROL(CheckBox5), Screen::Review,  false, 104, 216, 497, 49, "", "C19b", Ink::Text},
    {CONTROL(CheckBox6), Screen::Review,  false, 104, 264, 513, 33, "", "C19b", Ink::Text},
    {CONTROL(CheckBox7), Screen::Review,  false, 104, 304, 505, 33, "", "C19b", Ink::Text},
    {CONTROL(CheckBox8), Screen::Review,  false, 104, 344, 513, 33, "", "C19b", Ink::Text},
    {CONTROL(CheckBox11), Screen::Review, false, 104, 344, 513, 31, "", "C19b", Ink::Text},
    {CONTROL(CheckBox12), Screen::Review, false, 104, 344, 513, 31, "", "C19b", Ink::Text},
    {CONTROL(Button6),   Screen::Results, false,  40, 405, 200, 33, "Разбор ответов", "C19b", Ink::Text},
    {CONTROL(Button7),   Screen::Review,  false,  24, 405, 120, 33, "Назад", "C21b", Ink::Text},
    {CONTROL(Button8),   Screen::Review,  false, 152, 405, 120, 33, "Вперед", "C21b", Ink::Red},

    // Only for the kinds of question a file may hold besides the ticked ones.
    {CONTROL(Label50),   Screen::Question, true,  328,   8, 297, 137, "", "", Ink::Text},
    {CONTROL(Label51),   Screen::Review,   false, 352,  48, 297, 137, "", "", Ink::Text},
    {CONTROL(Label52),   Screen::Review,   false, 104, 216, 520, 80, "", "C19b", Ink::Text},
    // Only with the class server, while answers wait on this computer.
    {CONTROL(Label55),   Screen::Question, false,  24, 197, 633, 14, "", "D", Ink::Red},
    // Only with a review: the time ran out, in the free space over the result.
    {CONTROL(Label56),   Screen::Results,  false,  24, 198, 633, 23, "", "C16b", Ink::Text},
};
// clang-format on

#undef CONTROL

// The controls of a screen, by the table; a panel's own lines go with the panel.
std::vector<QWidget *> onScreen(const TForm1 *form, Screen screen)
{
    std::vector<QWidget *> widgets;
    for (const Control &c : Controls)
        if (c.screen == screen && !c.inPanel)
            widgets.push_back(
                std::visit([form](auto slot) -> QWidget * { return form->*slot; }, c.slot));
    return widgets;
}

// A screen's controls but those it shares with the next screen, named.
void showScreen(const TForm1 *form, Screen screen, bool visible,
                std::initializer_list<const QWidget *> shared = {})
{
    for (QWidget *w : onScreen(form, screen))
        if (std::find(shared.begin(), shared.end(), w) == shared.end())
            w->setVisible(visible);
}

void setInk(QWidget *w, QPalette::ColorRole role, const QColor &ink)
{
    QPalette p = w->palette();
    p.setColor(role, ink);
    w->setPalette(p);
}

void setInk(QWidget *w, QPalette::ColorRole role, Ink ink)
{
    if (ink != Ink::Text)
        setInk(w, role, color(ink));
}

// A check box or button shows '&' as a shortcut mark; a teacher's "A & B" must stay as written.
QString literalMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setUp(QLabel *w, const Control &c)
{
    // Question lines come from a teacher's file: never let Qt read them as markup.
    w->setTextFormat(Qt::PlainText);
    // Drawn without a background of their own: the stand-in faces are taller than
    // the originals, and an opaque label would cut the descenders of the one above.
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setText(QString::fromUtf8(c.text));
    setInk(w, QPalette::WindowText, c.ink);
}

// A label of a screen not yet shown is sized to its text as it first shows: laying out the
// texts of every screen before the welcome screen's first paint would only delay it.
class SizeOnShow : public QObject {
public:
    explicit SizeOnShow(QObject *parent) : QObject(parent) {}
    void watch(QLabel *label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            static_cast<QLabel *>(watched)->adjustSize();
        }
        return false;
    }
};

void setUp(QFrame *w, const Control &c)
{
    Accessibility::markWholeText(w);
    w->setAccessibleName(QStringLiteral("Текст вопроса"));
    w->setFrameStyle(QFrame::Panel | QFrame::Raised);
    w->setLineWidth(1);
    w->setAutoFillBackground(true);
    setInk(w, QPalette::Window, c.ink);
}

void setUp(QCheckBox *w, const Control &c)
{
    w->setText(QString::fromUtf8(c.text));
    setInk(w, QPalette::WindowText, c.ink);
}

void setUp(QPushButton *w, const Control &c)
{
    w->setText(QString::fromUtf8(c.text));
    setInk(w, QPalette::ButtonText, c.ink);
}

void setUp(VideoSurface *w, const Control &)
{
    w->setEnabled(false); // takes no mouse or keyboard input
    Accessibility::markCovering(w);
    w->setAccessibleName(QStringLiteral("Заставка"));
}

void setUp(QLineEdit *w, const Control &c)
{
    // The caption beside it is a separate label: the field carries the same words itself.
    w->setAccessibleName(QString::fromUtf8(c.text));
}

void setUp(QProgressBar *w, const Control &)
{
    // «Времени осталось: N сек.» says it; the bar's bare number would only repeat it.
    Accessibility::leaveOut(w);
    w->setRange(0, 100);
    w->setValue(50);
    w->setTextVisible(false);
    // It has no caption of its own for a screen reader to say.
    w->setAccessibleName(QStringLiteral("Времени осталось"));
}

// The progress bar counts in int; a run's seconds are 64-bit.
int barValue(qint64 v)
{
    return int(qBound(qint64(INT_MIN), v, qint64(INT_MAX)));
}

// The picture in its place in box.
void placePicture(QLabel *label, const QRect &box, const QImage &image)
{
    label->setPixmap(QPixmap::fromImage(image));
    label->setGeometry(PictureImage::placed(box, image.size()));
    label->show();
}

// Splits a message into lines that fit the question panel.
QStringList wrap(const QString &text, int width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

TForm1::TForm1(QWidget *parent) : TForm1(QString(), parent) {}

TForm1::TForm1(const QString &introClip, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // Before anything asks a screen reader's questions of the window or its controls.
    Accessibility::install();
    Accessibility::markWindow(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ормивар"));
    setFixedSize(688, 446);
    setFont(Fonts::fromCode("D"));
    QPalette p = palette();
    p.setColor(QPalette::Window, FormColor);
    setPalette(p);
    setAutoFillBackground(true);

    BuildControls();

    MediaPlayer1 = new TMediaPlayer(this);
    if (introClip.isEmpty()) {
        OleContainer1->hide();
    } else {
        MediaPlayer1->Open(introClip, OleContainer1->Sink());
        FormCreate();
    }

    // Centred at its full width: the intro narrows it from the right, and the welcome screen
    // widens it back in the middle of the screen.
    if (const QScreen *s = screen())
        move(s->geometry().center() - QRect(0, 0, 688, 446).center());
    if (introClip.isEmpty())
        Button4->setFocus();

    ConfirmLeave = [this] {
        // Nobody could answer a box there: the press ends the run, as it always did.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return true;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Ормивар"),
                        QStringLiteral("Закончить тест? Вопросы, на которые Вы ещё не "
                                       "ответили, не будут засчитаны."),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да, закончить"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет, продолжить"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    Timer1 = MakeTimer("Timer1", &TForm1::Timer1Timer);
    Timer2 = MakeTimer("Timer2", &TForm1::Timer2Timer);
}

QTimer *TForm1::MakeTimer(const char *name, void (TForm1::*handler)())
{
    auto *timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(1000);
    // The countdown is the pupil's time: keep the ticks on the second.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handler] { Handle(handler); });
    timer->start();
    return timer;
}

QString TForm1::BundledIntro()
{
    const QDir exe(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        exe.filePath(QStringLiteral("assets/Trevisk.wmv")),
        exe.filePath(QStringLiteral(ORMIVAR_DATA_FROM_BIN "/Trevisk.wmv")),
    };
    for (const QString &path : candidates)
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    return QDir::cleanPath(candidates[0]);
}

// ---- The intro --------------------------------------------------------------

void TForm1::FormCreate()
{
    setFixedWidth(640);
    // The surface is over Start, but the keyboard would still reach it.
    Button4->setEnabled(false);
    MediaPlayer1->Play();
}

void TForm1::Timer2Timer()
{
    ++IntroTicks;
    if (IntroTicks == 12) {
        setFixedWidth(688);
        OleContainer1->hide();
        Button4->setEnabled(true);
        // The welcome screen was there all along, unread under the surface.
        QAccessibleEvent uncovered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&uncovered);
        // Space or Enter starts the test, and the pupil sees which button they press.
        Button4->setFocus();
        Announcer->say(WelcomeWords());
        MediaPlayer1->Close();
        OleContainer1->ReleaseSink();
        // Once the pipeline's last threads have wound down.
        QTimer::singleShot(2000, this, [] { MediaStack::ReleaseLibraryPages(); });
    }
}

// The player lives beside the surface it draws on; it must stop before either goes.
TForm1::~TForm1()
{
    MediaPlayer1->Close();
}

template <class W> static W *makeControl(TForm1 *form, W *TForm1::*slot, QWidget *parent)
{
    auto *w = new W(parent);
    form->*slot = w;
    return w;
}

void TForm1::BuildControls()
{
    auto *sizeOnShow = new SizeOnShow(this);
    for (const Control &c : Controls) {
        QWidget *parent = c.inPanel ? static_cast<QWidget *>(Panel1) : this;
        QWidget *w = std::visit(
            [&](auto slot) -> QWidget * {
                auto *widget = makeControl(this, slot, parent);
                widget->setObjectName(QString::fromLatin1(c.name));
                if (c.font[0])
                    widget->setFont(Fonts::fromCode(c.font));
                widget->move(c.left, c.top);
                widget->resize(c.width, c.height);
                setUp(widget, c);
                return widget;
            },
            c.slot);
        const bool shown = c.inPanel || c.screen == Screen::Always || c.screen == Screen::Welcome ||
                           c.screen == Screen::Intro;
        w->setVisible(shown);
        // A hidden label without a text of its own is given its size below or as it fills.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (shown)
                label->adjustSize();
            else if (c.text[0])
                sizeOnShow->watch(label);
        }
    }
    auto *focusMark = new FocusMarkStyle(this);
    for (QWidget *w : std::initializer_list<QWidget *>{
             Button1, Button2, Button3, Button4, CheckBox1, CheckBox2, CheckBox3, CheckBox4,
             CheckBox9, CheckBox10, Button6, Button7, Button8, CheckBox5, CheckBox6, CheckBox7,
             CheckBox8, CheckBox11, CheckBox12})
        w->setStyle(focusMark);
    // The review's text lies on a panel as the question's does.
    Label43->resize(633, 153);
    Label43->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Label43->setMargin(8);
    Label43->setAutoFillBackground(true);
    setInk(Label43, QPalette::Window, Ink::Lime);
    Label42->resize(448, 30);
    Label42->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The review's boxes show what was ticked; they are read, not changed.
    const Boxes reviewBoxes = ReviewBoxes();
    for (size_t k = 0; k < reviewBoxes.size(); ++k) {
        QCheckBox *box = reviewBoxes[k];
        box->setFocusPolicy(Qt::NoFocus);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Should a click reach one all the same (a screen reader's press), it stays as ticked.
        connect(box, &QCheckBox::clicked, this, [this, box, k] {
            if (ReviewIndex < Reviewed().size())
                box->setChecked(Reviewed()[ReviewIndex].ticked[k]);
        });
    }
    ForReader();
    Label56->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label56->resize(633, 23);
    Announcer = new Speech::Announcer(this);
    auto *onFocus = new LongText::OnFocus(this);
    for (QWidget *box : QuestionBoxes())
        onFocus->watch(box);
    // One answer of a single choice: a tick takes the others' away, as a radio button does;
    // the one ticked may still be taken back.
    for (QCheckBox *box : QuestionBoxes())
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            if (!on || !Current.single)
                return;
            for (QCheckBox *other : QuestionBoxes())
                if (other != box)
                    other->setChecked(false);
        });

    connect(Button4, &QPushButton::clicked, this, [this] { Press(&TForm1::Button4Click); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The second click of a double-click, or Enter pressed twice in a hurry,
        // would skip a question the pupil never saw.
        if (QuestionShown.isValid() &&
            QuestionShown.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
            return;
        if (TimeUpByClock()) {
            Handle(&TForm1::Timer1Timer);
            return;
        }
        Press(&TForm1::Button1Click);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { Press(&TForm1::Button2Click); });
    connect(Button6, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button6Click); });
    connect(Button7, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button7Click); });
    connect(Button8, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button8Click); });
    connect(Button3, &QPushButton::clicked, this, [this] { Handle(&TForm1::Button3Click); });
    // It shows question 1, as Start does.
    connect(Button5, &QPushButton::clicked, this, [this] { Press(&TForm1::Button5Click); });
    Button7->installEventFilter(this);
    Button8->installEventFilter(this);
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    Edit3->installEventFilter(this);
    Edit4->installEventFilter(this);
    Label38->setBuddy(Edit1);
    Label39->setBuddy(Edit2);
    Label49->setBuddy(Edit3);
    Edit3->setMaxLength(TypedAnswer::MaxLength);
    Label53->setBuddy(Edit4);
    Edit4->setMaxLength(16);
    Edit4->setInputMethodHints(Qt::ImhDigitsOnly);
    Edit5->installEventFilter(this);
    Label57->setBuddy(Edit5);
    Edit5->setMaxLength(8);
    Edit5->setInputMethodHints(Qt::ImhDigitsOnly);
    // A classmate at the next desk does not read it off the screen.
    Edit5->setEchoMode(QLineEdit::Password);
    // The server's messages run to two lines; the label keeps its place.
    Label54->setWordWrap(true);
    Label54->resize(400, 72);
    for (QLabel *picture : {Label50, Label51}) {
        picture->setAlignment(Qt::AlignCenter);
        picture->hide();
    }
}

void TForm1::Handle(void (TForm1::*handler)())
{
    AppErrors::guard([&] { (this->*handler)(); });
}

// A pupil's press on Start, Next or Again; what it shows is a question just put up.
void TForm1::Press(void (TForm1::*handler)())
{
    Handle(handler);
    QuestionShown.start();
}

void TForm1::paintEvent(QPaintEvent *)
{
    FormPaint();
}

// Keys: Enter is Start on the welcome screen and Next on the question screen;
// 1 to 4 tick the boxes.
void TForm1::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && Button4->isVisible() && Button4->isEnabled()) {
        Button4->click();
        return;
    }
    if (Button1->isVisible()) {
        if (enter) {
            // Enter held down repeats: one press is one question.
            if (!event->isAutoRepeat())
                Button1->click();
            return;
        }
        if (key >= Qt::Key_1 && key < Qt::Key_1 + QuestionModel::MaxVariants &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (QCheckBox *box = VariantBox(key - Qt::Key_0); box->isVisible())
                box->toggle();
            return;
        }
    }
    // The review: Enter and the arrows go on, the arrow back or Backspace goes back.
    if (Button8->isVisible()) {
        if (enter || key == Qt::Key_Right || key == Qt::Key_PageDown) {
            if (!event->isAutoRepeat() && Button8->isEnabled())
                Button8->click();
            return;
        }
        if (key == Qt::Key_Left || key == Qt::Key_PageUp || key == Qt::Key_Backspace) {
            if (!event->isAutoRepeat())
                Button7->click();
            return;
        }
    }
    // The grade, or a run the file stopped: Enter presses the focused button, as Space does.
    if (enter && Button2->isVisible()) {
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        if (!focused || !focused->isVisible())
            focused = Button2;
        if (!event->isAutoRepeat() && focused->isEnabled())
            focused->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The window manager's close (Alt+F4) is Exit: in a lab it asks the same question.
void TForm1::closeEvent(QCloseEvent *event)
{
    if (AskForPupil && RunOpen && Button1->isVisible() && !ConfirmLeave()) {
        event->ignore();
        return;
    }
    EndRun(Outcome::Ending::Exit);
    QWidget::closeEvent(event);
}

// Enter moves on, from the name to the class and from the class to the test. Taken here:
// a line edit passes Enter on, and the form would read it as Next on question 1.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // A button takes the arrows to move the focus; in the review they turn the page.
    if (event->type() == QEvent::KeyPress && (watched == Button7 || watched == Button8)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            keyPressEvent(key);
            return true;
        }
    }
    // A typed answer: Enter is Next, as on a question with variants.
    if (event->type() == QEvent::KeyPress && watched == Edit3) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat() && Button1->isVisible())
                Button1->click();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit1 && RosterExpected && RosterFor == RosterKey())
                (PersonalAsked && Edit5->text().isEmpty()) ? Edit5->setFocus()
                                                           : Press(&TForm1::Button5Click);
            else if (watched == Edit1)
                Edit2->setFocus();
            else if (ServerMode)
                Edit4->setFocus();
            else
                Press(&TForm1::Button5Click);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == Edit4 || watched == Edit5)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With a class list the names come first, then the personal code.
            if (watched == Edit4 && RosterExpected && RosterFor != RosterKey())
                AskRoster();
            else if (watched == Edit4 && PersonalAsked && Edit5->text().isEmpty())
                Edit5->setFocus();
            else
                Press(&TForm1::Button5Click);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormPaint()
{
    QPainter canvas(this);
    canvas.setPen(QPen(Qt::red, 6, Qt::SolidLine, Qt::RoundCap));
    canvas.drawLine(0, 0, 0, 446);
    canvas.drawLine(0, 0, 688, 0);
    canvas.drawLine(688, 446, 0, 446);
    canvas.drawLine(688, 446, 688, 0);
}

QLabel *TForm1::TextLineLabel(int n) const
{
    QLabel *const lines[] = {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8};
    return lines[n - 1];
}

QCheckBox *TForm1::VariantBox(int n) const
{
    return QuestionBoxes()[size_t(n - 1)];
}

TForm1::Boxes TForm1::QuestionBoxes() const
{
    static_assert(QuestionModel::MaxVariants == 6, "a box for each variant");
    return {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox9, CheckBox10};
}

TForm1::Boxes TForm1::ReviewBoxes() const
{
    return {CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox11, CheckBox12};
}

QRect TForm1::VariantPlace(int variants, int k)
{
    if (variants <= 4) {
        static constexpr QRect Four[] = {
            {104, 216, 497, 49}, {104, 264, 513, 33}, {104, 304, 505, 33}, {104, 344, 513, 33}};
        return Four[qBound(0, k, 3)];
    }
    // Where four lie, from under the class server's line (197..211) to over the time's
    // labels (376): 212..373.
    const int pitch = variants == 5 ? 32 : 27;
    return {104, 212 + k * pitch, 513, pitch};
}

// Each box where a question of variants puts it; the boxes past them keep their place.
void TForm1::PlaceBoxes(const Boxes &boxes, int variants)
{
    for (int k = 0; k < QuestionModel::MaxVariants; ++k)
        if (const QRect place = VariantPlace(variants, k); boxes[size_t(k)]->geometry() != place)
            boxes[size_t(k)]->setGeometry(place);
}

bool &TForm1::Expected(int n)
{
    bool *const marks[] = {&Expected1, &Expected2, &Expected3, &Expected4, &Expected5, &Expected6};
    return *marks[n - 1];
}

// Sentences the screen shows in pieces, for a screen reader to say in one.
void TForm1::ForReader()
{
    Accessibility::sayTogether(Label20, {Label21, Label20, Label24});
    Accessibility::sayTogether(Label22, {Label23, Label22, Label25});
    Accessibility::sayTogether(Label13, {Label13, Label14, Label15, Label16, Label17});
    Accessibility::sayTogether(Label18, {Label18, Label19});
}

// The welcome screen's texts as a pupil reads them, top to bottom.
QString TForm1::WelcomeWords() const
{
    QStringList words;
    for (QWidget *w : onScreen(this, Screen::Welcome))
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->isHidden())
            if (const QString text = label->text().simplified(); !text.isEmpty())
                words << text;
    return words.join(QLatin1Char(' '));
}

void TForm1::SetCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

void TForm1::Show(std::initializer_list<QWidget *> widgets, bool visible)
{
    for (QWidget *w : widgets)
        w->setVisible(visible);
}

// ---- The run ----------------------------------------------------------------

// Once a run has changed the screen, an error in it must not leave a half-built
// question behind: the run is stopped and the pupil can start again or leave.
template <class F> void TForm1::WithinRun(F &&steps)
{
    try {
        steps();
    } catch (const std::exception &e) {
        AbortRun(e);
        EndRun(Outcome::Ending::FileError, AppErrors::boxText(e));
        throw;
    }
}

void TForm1::AbortRun(const std::exception &e)
{
    RunAborted = true;
    showScreen(this, Screen::Welcome, false);
    // The panel and Exit stay for the message; Again shows below it.
    showScreen(this, Screen::Question, false, {Panel1, Button3});
    // The question's picture lies in the panel the message takes.
    Label50->hide();
    showScreen(this, Screen::Results, false);
    if (ReviewMode != Review::Mode::Off)
        ShowReview(false);
    QStringList lines{QStringLiteral("Проверку знаний пришлось остановить:")};
    lines += wrap(AppErrors::boxText(e), 90);
    lines << QString()
          << QStringLiteral("Сообщите учителю. Кнопка «Заново» начнёт проверку сначала.");
    LongText::wholeQuestion(Panel1, {}, 8);
    for (int n = 1; n <= 8; ++n) {
        TextLineLabel(n)->setFont(Fonts::fromCode("D"));
        SetCaption(TextLineLabel(n), n <= lines.size() ? lines[n - 1] : QString());
    }
    Show({Panel1, Button2, Button3});
    Button2->setFocus();
}

void TForm1::FileError(qint64 line, const QString &what) const
{
    throw Exception(QStringLiteral("Ошибка в файле вопросов %1, строка %2: %3")
                        .arg(QFileInfo(QuestionFileName).fileName())
                        .arg(line)
                        .arg(what));
}

namespace Grammar = QuestionGrammar;

void TForm1::ReadLine(const char *expected)
{
    Expecting = expected;
    if (!QuestionFile.readLn(CurrentLine))
        BlockError(QuestionFile.lineNumber() + 1, Grammar::endOfFileText(expected));
}

// An error found at line: a near miss earlier in the block is what caused it.
void TForm1::BlockError(qint64 line, const QString &what) const
{
    if (SuspectLine > 0 && SuspectLine < line)
        FileError(
            SuspectLine,
            QStringLiteral("%1; из-за этого в строке %2 %3").arg(SuspectText).arg(line).arg(what));
    FileError(line, what);
}

void TForm1::NoteSuspect()
{
    if (SuspectLine > 0)
        return;
    if (const Grammar::NearMiss miss = Grammar::nearMiss(CurrentLine, QuestionsEncoding)) {
        SuspectLine = QuestionFile.lineNumber();
        SuspectText = Grammar::nearMissText(CurrentLine, miss, QuestionsEncoding);
    }
}

// The line just read is not what the block needs there.
void TForm1::Unexpected() const
{
    BlockError(QuestionFile.lineNumber(),
               Grammar::unexpectedText(Expecting, CurrentLine, QuestionsEncoding));
}

// Only the next block or the end may follow a block; anything else would leave the
// run on a line nothing acts on, and every Next would score the same boxes again.
void TForm1::CheckNotStalled()
{
    if (!CurrentLine.is("#") && !CurrentLine.is("EXIT"))
        Unexpected();
}

// Taken as text, a line that starts a block or ends the file would make the run
// read past EXIT or lose a block, and the maximum would not match the questions asked.
void TForm1::CheckText() const
{
    if (CurrentLine.is("#") || CurrentLine.is("EXIT"))
        Unexpected();
}

void TForm1::Nachalo()
{
    // The run, its counting pass and its error messages all read the test as it was now.
    Snapshot = FileSnapshot::take(QuestionFileName);
    QuestionFile.assign(Snapshot);
    QuestionFile.reset();
    WithinRun([this] {
        Label41->hide();
        ScoredAtTimeout = false;
        if (Pick > 0 || ShuffleVariants) {
            RunSeed = SeedForTests.value_or(QuestionDraw::freshSeed());
            Shuffle = std::make_unique<QuestionDraw::Shuffler>(RunSeed);
        }
        // In a lab the whole file is read first: a broken block stops the run before
        // question 1, and no pupil's run is recorded for it.
        if (AskForPupil)
            SKOLIKO_VOPROSOV();
        RunOpen = true;
        SwitchCount = 0;
        Q_EMIT runBegun({QuestionFileName, Snapshot});
        RunAborted = false;
        SuspectLine = 0;
        for (QCheckBox *box : QuestionBoxes())
            box->setChecked(false);
        for (int n = 1; n <= 8; ++n)
            SetCaption(TextLineLabel(n), QString());
        QuestionNumber = 0;
        if (ReviewMode != Review::Mode::Off) {
            ShowReview(false);
            Hide({Button6});
        }
        Show({CheckBox1, CheckBox2, CheckBox3, CheckBox4});
        Hide({Button2});
        Score = 0;
        ScoreFraction = 0;
        Hide({Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19, Label56});
        TimeUpShown = false;
        Show({Button1, Button3, Panel1, Label10, Label9});
        if (!AskForPupil)
            SKOLIKO_VOPROSOV();
        RunEvents::Counted counted;
        counted.fileQuestions = FileQuestions;
        counted.asked = QuestionCount;
        counted.maximum = Maximum();
        counted.pick = Pick;
        counted.shuffled = ShuffleVariants;
        if (Pick > 0 || ShuffleVariants)
            counted.seed = RunSeed;
        counted.rules = RunRules;
        counted.rulesSet = RunRulesSet;
        Q_EMIT runCounted(counted);
        Show({Label20, Label21, Label22, Label23, Label24, Label25, ProgressBar1});
    });
}

// Every block read as the run reads it, with its errors, before the run begins; then the
// file is read again from the top for the run.
void TForm1::CheckBlocks()
{
    QuestionFile.reset();
    for (qint64 i = 0; i < RuleLines; ++i)
        ReadLine(Grammar::Expect::FirstHash);
    ReadLine(Grammar::Expect::FirstHash);
    while (CurrentLine.is("#")) {
        SuspectLine = 0;
        ReadLine(Grammar::Expect::Qwst);
        if (!CurrentLine.is("QWST:"))
            Unexpected();
        bool code = false, picture = false;
        KindLines kind;
        for (ReadLine(Grammar::Expect::QuestionText); !CurrentLine.is("END.");
             ReadLine(Grammar::Expect::QuestionText)) {
            CheckText();
            NoteSuspect();
            if (Grammar::isCodeFence(CurrentLine)) {
                code = !code;
                continue;
            }
            if (!code && KindLine(CurrentLine.text(QuestionsEncoding), kind))
                continue;
            // A picture as the run would show it: there, readable, an image.
            if (!code)
                if (const std::optional<QString> name =
                        Grammar::pictureName(CurrentLine.text(QuestionsEncoding))) {
                    if (picture)
                        FileError(QuestionFile.lineNumber(),
                                  QStringLiteral("второй рисунок в одном вопросе: у вопроса "
                                                 "может быть один рисунок"));
                    picture = true;
                    LoadPicture(*name);
                }
        }
        ReadLine(Grammar::Expect::Gothic);
        if (!CurrentLine.is("GOTHIC:")) {
            // A typed answer's lines, as TypedAnswers reads them.
            if (!Grammar::typedAnswer(CurrentLine.text(QuestionsEncoding)))
                Unexpected();
            for (; !CurrentLine.is("END."); ReadLine(Grammar::Expect::Answer))
                AnswerForm();
            SuspectLine = 0;
            CheckSingle(kind, true, 0);
            ReadLine(Grammar::Expect::NextHash);
            CheckNotStalled();
            continue;
        }
        int shown = 0, keyed = 0;
        for (ReadLine(Grammar::Expect::Mark); !CurrentLine.is("END.");
             ReadLine(Grammar::Expect::Mark)) {
            CheckText();
            NoteSuspect();
            if (++shown > QuestionModel::MaxVariants)
                BlockError(QuestionFile.lineNumber(),
                           Grammar::tooManyVariantsError(QuestionModel::MaxVariants));
            keyed += CurrentLine.is("+");
            ReadLine(Grammar::Expect::VariantText);
            if (CurrentLine.is("END."))
                Unexpected();
            CheckText();
            NoteSuspect();
        }
        SuspectLine = 0;
        CheckSingle(kind, false, keyed);
        ReadLine(Grammar::Expect::NextHash);
        CheckNotStalled();
    }
    CheckNotStalled();
    SuspectLine = 0;
    QuestionFile.reset();
}

void TForm1::ShowRules()
{
    Rules::Set rules = LabRules;
    try {
        // The lines before the first "#" only: a large file is read once, at Start.
        TextFile probe;
        probe.assign(QuestionFileName);
        probe.reset();
        TextLine line;
        while (probe.readLn(line) && !line.is("#")) {
        }
        const TextEncoding encoding = detectCharset(QuestionFileName, probe.validUtf8()).encoding;
        probe.close();
        rules = Rules::merged(LabRules, LabLocked, Rules::readHead(QuestionFileName, encoding));
    } catch (const std::exception &) {
        // Start will say what is wrong with the file.
    }
    const auto amount = [](qint64 seconds) {
        return Rules::timeWords({Rules::Time::Per::Test, seconds}).section(QLatin1Char(' '), 0, 1);
    };
    switch (rules.time.per) {
    case Rules::Time::Per::Test:
        SetCaption(Label32, QStringLiteral("Вам будут задаваться вопросы; на весь тест даётся %1")
                                .arg(amount(rules.time.seconds)));
        break;
    case Rules::Time::Per::Question:
        SetCaption(Label32, QStringLiteral("Вам будут задаваться вопросы; на каждый в среднем "
                                           "%1, время общее на весь тест")
                                .arg(amount(rules.time.seconds)));
        break;
    case Rules::Time::Per::Default: break;
    }
}

namespace {

// Whether a keyword may stand in the file, in any encoding a question file comes in (UTF-16
// and UTF-32 are read as UTF-8). Of a file too large to be kept whole, no: reading it whole
// for them would hold it all in memory.
bool mentions(const FileSnapshot &snapshot, const QString &word)
{
    if (!snapshot.isWhole())
        return false;
    for (const TextEncoding e :
         {TextEncoding::Utf8, TextEncoding::Windows1251, TextEncoding::Koi8r, TextEncoding::Cp866})
        if (snapshot.bytes().contains(encodeText(word, e)))
            return true;
    return false;
}

// A question's worth: of a file too large to be kept whole, four each.
bool mayHaveWorths(const FileSnapshot &snapshot)
{
    return mentions(snapshot, QStringLiteral("Баллы:"));
}

// Then the whole-file check also reads the pictures; of a file too large, they are read when
// shown.
bool mayHavePictures(const FileSnapshot &snapshot)
{
    return mentions(snapshot, QStringLiteral("Рисунок:"));
}

// «Выбор:» and «Баллы:» lines, which the whole-file check reads too.
bool mayHaveKinds(const FileSnapshot &snapshot)
{
    return mentions(snapshot, QStringLiteral("Выбор:")) || mayHaveWorths(snapshot);
}

} // namespace

void TForm1::SKOLIKO_VOPROSOV()
{
    TextFile counting;
    counting.assign(Snapshot);
    counting.reset();
    qint64 count = 0;
    BlockPlaces.clear();
    Drawn.clear();
    // In a lab the pass also follows the blocks' shape, so that a broken one is found now.
    BlockShape shape(QuestionModel::MaxVariants);
    const bool found = counting.skipPast("EXIT", "#", count, Pick > 0 ? &BlockPlaces : nullptr,
                                         AskForPupil ? &shape : nullptr);
    QuestionsEncoding = detectCharset(QuestionFileName, counting.validUtf8(), Snapshot).encoding;
    // Only a file that fails is read again, to name the line the teacher meant.
    if (!found || count == 0) {
        const auto wanted = found ? Grammar::Keyword::Hash : Grammar::Keyword::Exit;
        Grammar::Culprit meant = Grammar::lineEndProblem(QuestionFileName, Snapshot);
        if (meant.line == 0)
            meant =
                Grammar::findMeant(QuestionFileName, wanted, !found, QuestionsEncoding, Snapshot);
        if (meant.line > 0)
            FileError(meant.line, meant.text);
    }
    if (!found)
        FileError(counting.lineNumber() + 1, Grammar::noExitText());
    if (count == 0)
        FileError(counting.lineNumber(),
                  QStringLiteral("до строки «EXIT» нет ни одного вопроса (строки «#»)"));
    // The teacher's lines at the top, over the lab's rules unless it locked them.
    const Rules::Head head = Rules::readHead(Snapshot, QuestionsEncoding);
    if (head.errorLine > 0)
        FileError(head.errorLine, head.error);
    RunRules = Rules::merged(LabRules, LabLocked, head);
    RunRulesSet = RunRules != Rules::Set() ||
                  std::find(head.given.begin(), head.given.end(), true) != head.given.end();
    RuleLines = head.lines;
    // Where the shape breaks, the run's own reader says what is wrong, as it would there.
    if (AskForPupil && (shape.brokenAt() > 0 || !shape.whole() || shape.headLines() != head.lines ||
                        mayHavePictures(*Snapshot) || mayHaveKinds(*Snapshot)))
        CheckBlocks();
    QuestionCount = count;
    FileQuestions = count;
    if (Pick > 0) {
        Drawn = QuestionDraw::draw(count, Pick, RunSeed);
        QuestionCount = qint64(Drawn.size());
    }
    Worths.clear();
    WorthsRead = mayHaveWorths(*Snapshot);
    if (WorthsRead)
        for (const QuestionModel::Block &b : QuestionModel::read(QuestionFileName, Snapshot).blocks)
            Worths.push_back(b.worth);
    const auto worthOf = [this](qint64 number) {
        return number >= 1 && number <= qint64(Worths.size()) ? Worths[size_t(number - 1)]
                                                              : int(Outcome::PointsPerQuestion);
    };
    WorthOverFour = 0;
    if (!Worths.empty())
        for (qint64 k = 1; k <= QuestionCount; ++k)
            WorthOverFour +=
                worthOf(Pick > 0 ? Drawn[size_t(k - 1)] : k) - Outcome::PointsPerQuestion;
    TotalTime = RunRules.time.total(QuestionCount);
    TimeLeft = TotalTime;
    counting.close();
    SetCaption(Label20, QString::number(TotalTime));
    SetCaption(Label22, QString::number(TimeLeft));
    ProgressBar1->setMaximum(barValue(TotalTime));
    ProgressBar1->setValue(barValue(TimeLeft));
    ForReader();
}

void TForm1::Dispatch()
{
    if (CurrentLine.is("#")) {
        KAKOJ_VOPROS();
        Napisatj_vopros();
        if (Current.typed)
            TypedAnswers();
        else
            VARIANTJ_OTVETOV();
        Q_EMIT questionShown(Current);
        if (ServerMode)
            Label55->setVisible(AnswersWaiting);
        // On the answers, so that Space ticks the first one rather than pressing Next.
        for (QWidget *w : {static_cast<QWidget *>(Edit3), static_cast<QWidget *>(CheckBox1),
                           static_cast<QWidget *>(Button1)})
            if (!w->isHidden()) {
                const bool moved = focusWidget() != w;
                w->setFocus();
                TellQuestion(w, moved);
                break;
            }
    }
    CheckNotStalled();
}

void TForm1::KAKOJ_VOPROS()
{
    ++QuestionNumber;
    SetCaption(Label10, QString::number(QuestionNumber));
    Current = RunEvents::Question();
    Current.ordinal = QuestionNumber;
    Current.number = FileNumber();
    CurrentKind = KindLines();
    ShowSingle(false);
    SuspectLine = 0;
    ReadLine(Grammar::Expect::Qwst);
    if (!CurrentLine.is("QWST:"))
        Unexpected();
    for (QCheckBox *box : QuestionBoxes())
        box->setChecked(false);
    for (int n = 1; n <= 8; ++n)
        SetCaption(TextLineLabel(n), QString());
}

// The text's lines; a picture line and the fences around code take no line of the panel.
// Ends on the line after the text's END.: GOTHIC:, or a typed answer's first line.
void TForm1::Napisatj_vopros()
{
    int n = 0;
    bool code = false;
    bool picture = false;
    QStringList whole;
    Label50->hide();
    for (;;) {
        ReadLine(Grammar::Expect::QuestionText);
        if (CurrentLine.is("END."))
            break;
        CheckText();
        NoteSuspect();
        if (Grammar::isCodeFence(CurrentLine)) {
            code = !code;
            continue;
        }
        QString text = CurrentLine.text(QuestionsEncoding);
        if (!code)
            if (const std::optional<QString> name = Grammar::pictureName(text)) {
                if (picture)
                    FileError(QuestionFile.lineNumber(),
                              QStringLiteral("второй рисунок в одном вопросе: у вопроса может "
                                             "быть один рисунок"));
                picture = true;
                ShowPicture(*name);
                continue;
            }
        if (!code && KindLine(text, CurrentKind))
            continue;
        ++n;
        whole << (code ? Grammar::codeText(text) : text);
        if (n <= 8) {
            QLabel *label = TextLineLabel(n);
            // A line of code keeps its indentation and its letters' columns.
            if (code)
                text = Grammar::codeText(text);
            label->setFont(Fonts::fromCode(code ? "M" : "D"));
            SetCaption(label, text);
            Current.lines << text;
            Current.code << code;
        }
    }
    if (!Current.code.contains(true))
        Current.code.clear();
    Current.worth = CurrentKind.worth;
    if (!WorthsRead)
        WorthOverFour += Current.worth - Outcome::PointsPerQuestion;
    LongText::wholeQuestion(Panel1, whole, 8);
    ReadLine(Grammar::Expect::Gothic);
    if (CurrentLine.is("GOTHIC:"))
        return;
    if (!Grammar::typedAnswer(CurrentLine.text(QuestionsEncoding)))
        Unexpected();
    Current.typed = true;
}

// The picture beside the text, fitted to the panel's right part; one that cannot be shown
// stops the run at its line, as any fault of the file does.
// The picture named on the line just read, or the error that stops the run there.
PictureImage::Decoded TForm1::LoadPicture(const QString &name, PictureFile::Read *read) const
{
    const qint64 line = QuestionFile.lineNumber();
    const PictureFile::Read file = PictureFile::read(QuestionFileName, name);
    if (!file)
        FileError(line, file.error);
    PictureImage::Decoded picture =
        PictureImage::decode(file.bytes, PictureImage::QuestionBox.size());
    if (!picture)
        FileError(line,
                  QStringLiteral("рисунок «%1»: %2").arg(SafeText::terminal(name), picture.error));
    if (read)
        *read = file;
    return picture;
}

void TForm1::ShowPicture(const QString &name)
{
    PictureFile::Read file;
    const PictureImage::Decoded picture = LoadPicture(name, &file);
    Label50->setAccessibleName(QStringLiteral("Рисунок %1").arg(name));
    placePicture(Label50, PictureImage::QuestionBox, picture.image);
    Current.picturePath = file.path;
    Current.pictureSha256 = file.sha256;
}

// «Ответ: …» lines up to END.; the first was read by Napisatj_vopros.
// The line just read as one accepted form of a typed answer, or the error that stops the
// run there.
QString TForm1::AnswerForm()
{
    CheckText();
    NoteSuspect();
    const std::optional<QString> accepted =
        Grammar::typedAnswer(CurrentLine.text(QuestionsEncoding));
    if (!accepted)
        Unexpected();
    if (accepted->isEmpty())
        BlockError(QuestionFile.lineNumber(), QStringLiteral("после «Ответ:» нет ответа"));
    if (const Grammar::NumberSpan n = Grammar::numberSpan(*accepted); !n.error.isEmpty())
        BlockError(QuestionFile.lineNumber(), n.error);
    return *accepted;
}

// A block with fewer variants, or none, must not show the previous question's leftovers.
void TForm1::HideBoxesFrom(int first)
{
    for (int k = first; k <= QuestionModel::MaxVariants; ++k) {
        Expected(k) = false;
        VariantBox(k)->setText(QString());
        LongText::fitVariant(VariantBox(k));
        VariantBox(k)->setVisible(false);
    }
}

bool TForm1::KindLine(const QString &text, KindLines &kind) const
{
    const qint64 line = QuestionFile.lineNumber();
    const auto once = [this, line](bool given, const char *word) {
        if (given)
            FileError(
                line,
                QStringLiteral("вторая строка «%1» в одном вопросе").arg(QString::fromUtf8(word)));
    };
    if (const std::optional<QString> value = Grammar::choiceLine(text)) {
        if (const QString why = Grammar::choiceError(*value); !why.isEmpty())
            FileError(line, why);
        once(kind.single, "Выбор:");
        kind.single = true;
        kind.choiceLine = line;
        return true;
    }
    if (const std::optional<QString> value = Grammar::worthLine(text)) {
        const Grammar::Worth w = Grammar::worth(*value);
        if (!w.error.isEmpty())
            FileError(line, w.error);
        once(kind.worthGiven, "Баллы:");
        kind.worth = w.points;
        kind.worthGiven = true;
        return true;
    }
    return false;
}

void TForm1::CheckSingle(const KindLines &kind, bool typed, int keyed) const
{
    if (!kind.single)
        return;
    if (typed)
        FileError(kind.choiceLine, Grammar::singleTypedError());
    // A served file holds no key: the class server knows the one right variant.
    if (ServerMode)
        return;
    if (const QString why = Grammar::singleKeyError(keyed); !why.isEmpty())
        FileError(kind.choiceLine, why);
}

// A single choice's boxes look and read as radio buttons.
void TForm1::ShowSingle(bool single)
{
    for (QCheckBox *box : QuestionBoxes()) {
        if (box->property(FocusMarkStyle::RadioLook).toBool() == single)
            continue;
        box->setProperty(FocusMarkStyle::RadioLook, single);
        if (box != CheckBox1)
            box->setAccessibleDescription(single ? Speech::oneAnswer() : QString());
        box->update();
    }
}

// The panel's lines as shown: a blank line at the end shows as nothing.
void TForm1::TrimPanelLines()
{
    while (!Current.lines.isEmpty() && Current.lines.last().isEmpty()) {
        Current.lines.removeLast();
        if (!Current.code.isEmpty())
            Current.code.removeLast();
    }
}

void TForm1::TypedAnswers()
{
    for (;;) {
        Current.accepted << AnswerForm();
        ReadLine(Grammar::Expect::Answer);
        if (CurrentLine.is("END."))
            break;
    }
    SuspectLine = 0;
    CheckSingle(CurrentKind, true, 0);
    HideBoxesFrom(1);
    TrimPanelLines();
    Edit3->clear();
    Show({Label49, Edit3});
    ReadLine(Grammar::Expect::NextHash);
}

void TForm1::VARIANTJ_OTVETOV()
{
    // With a shuffle the variants are put in their boxes once the block is read whole.
    QString texts[QuestionModel::MaxVariants];
    bool marks[QuestionModel::MaxVariants] = {};
    int n = 0;
    for (;;) {
        ReadLine(Grammar::Expect::Mark);
        if (CurrentLine.is("END."))
            break;
        CheckText();
        NoteSuspect();
        if (++n > QuestionModel::MaxVariants)
            BlockError(QuestionFile.lineNumber(),
                       Grammar::tooManyVariantsError(QuestionModel::MaxVariants));
        const bool correct = CurrentLine.is("+");
        ReadLine(Grammar::Expect::VariantText);
        if (CurrentLine.is("END."))
            Unexpected();
        CheckText();
        NoteSuspect();
        if (ShuffleVariants) {
            texts[n - 1] = CurrentLine.text(QuestionsEncoding);
            marks[n - 1] = correct;
        } else {
            Expected(n) = correct;
            Current.captions[size_t(n - 1)] = literalMnemonic(CurrentLine.text(QuestionsEncoding));
            VariantBox(n)->setText(Current.captions[size_t(n - 1)]);
            VariantBox(n)->setVisible(true);
        }
    }
    // The block is whole: a near miss in it was a text after all.
    SuspectLine = 0;
    if (ShuffleVariants) {
        VariantOrder = Shuffle->next(n);
        for (int k = 1; k <= n; ++k) {
            const int from = VariantOrder[size_t(k - 1)];
            Expected(k) = marks[from];
            Current.captions[size_t(k - 1)] = literalMnemonic(texts[from]);
            VariantBox(k)->setText(Current.captions[size_t(k - 1)]);
            VariantBox(k)->setVisible(true);
        }
    }
    int keyed = 0;
    for (int k = 1; k <= n; ++k)
        keyed += Expected(k);
    CheckSingle(CurrentKind, false, keyed);
    Current.single = CurrentKind.single;
    ShowSingle(Current.single);
    PlaceBoxes(QuestionBoxes(), n);
    for (int k = 1; k <= n; ++k)
        LongText::fitVariant(VariantBox(k));
    HideBoxesFrom(n + 1);
    TrimPanelLines();
    Hide({Label49, Edit3});
    Current.variants = n;
    for (int k = 1; k <= QuestionModel::MaxVariants; ++k)
        Current.keyed[size_t(k - 1)] = Expected(k);
    Current.order = VariantOrder;
    ReadLine(Grammar::Expect::NextHash);
}

void TForm1::proverka()
{
    if (Current.typed) {
        AddPoints(Scoring::typed(
            TypedAnswer::matches(Edit3->text(), Current.accepted, TypedReading), Current.worth));
        return;
    }
    Scoring::Boxes ticked{};
    for (int k = 1; k <= QuestionModel::MaxVariants; ++k)
        ticked[size_t(k - 1)] = VariantBox(k)->isChecked();
    AddPoints(Scoring::points(RunRules.scoring, ticked, Current.keyed,
                              {Current.variants, Current.single, Current.worth}));
}

qint64 TForm1::Maximum() const
{
    return QuestionCount * Outcome::PointsPerQuestion + WorthOverFour;
}

Outcome::Points TForm1::ScoreNow() const
{
    return {Score * Outcome::Points::Unit + ScoreFraction};
}

void TForm1::AddPoints(Outcome::Points points)
{
    const Outcome::Points total = ScoreNow() + points;
    Score = total.floor();
    ScoreFraction = total.fraction();
}

void TForm1::EXIT_1()
{
    // On Again before the controls under the focus go, so that it moves once, not through
    // every control in between.
    Button2->show();
    Button2->setFocus();
    Hide({CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox9, CheckBox10, Label49, Edit3,
          Label50});
    Show({Button2, Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19});
    if (ServerMode) {
        // The served file has no key: its own score means nothing. The server's comes.
        Hide({Label55});
        for (QLabel *l : {Label14, Label17, Label19})
            SetCaption(l, QStringLiteral("…"));
        Label15->move(qMax(376, Label14->x() + Label14->width() + 6), Label15->y());
    } else {
        SetCaption(Label14, ScoreNow().shown());
        // A long number pushes the word along rather than running into it.
        Label15->move(qMax(376, Label14->x() + Label14->width() + 6), Label15->y());
        const qint64 maximum = Maximum();
        SetCaption(Label17, QString::number(maximum));
        SetCaption(Label19, QString::number(Outcome::grade(ScoreNow(), maximum, RunRules.grades)));
    }
    ForReader();
    Hide({Button1, Label10, Label9});
    for (int n = 1; n <= 8; ++n)
        SetCaption(TextLineLabel(n), QString());
    LongText::wholeQuestion(Panel1, {}, 8);
    Hide({Label20, Label21, Label22, Label23, Label24, Label25, ProgressBar1});
    if (ReviewMode != Review::Mode::Off && !Reviewed().isEmpty())
        Show({Button6});
    Button2->setFocus();
}

// The pupil's budget runs from the click: a tick due a moment after it would
// take the first second away. A stopped timer (the tests', the check's) stays so.
void TForm1::RestartCountdown()
{
    CountdownFrom.reset();
    if (Timer1->isActive()) {
        Timer1->start();
        CountdownFrom = Clock();
    }
}

qint64 TForm1::MonotonicMs()
{
#ifdef Q_OS_WIN
    // Counts the time asleep too.
    return qint64(GetTickCount64());
#elif defined(CLOCK_BOOTTIME)
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#else
    return QDateTime::currentMSecsSinceEpoch();
#endif
}

// The seconds left by the clock, whatever ticks were missed.
qint64 TForm1::ClockedLeft() const
{
    return TotalTime - (Clock() - *CountdownFrom) / 1000;
}

// A press queued while the process was stopped may arrive after the time is up and
// before the tick that says so.
bool TForm1::TimeUpByClock() const
{
    return CountdownFrom && Timer1->isActive() && TimeLeft > 0 && ClockedLeft() <= 0;
}

// The share did not mount: said before a pupil types a name for a run that cannot start.
void TForm1::RequireQuestionFile() const
{
    // The class server's test is not on this PC.
    if (ServerMode || !(NameMissingFile || AskForPupil))
        return;
    const QFileInfo info(QuestionFileName);
    QFile file(QuestionFileName);
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        return;
    const QString shown = SafeText::plain(QDir::toNativeSeparators(info.absoluteFilePath()));
    const QString what = !info.exists() ? QStringLiteral("Файл вопросов «%1» не найден").arg(shown)
                         : info.isDir()
                             ? QStringLiteral("«%1» — папка, а не файл вопросов").arg(shown)
                             : QStringLiteral("Файл вопросов «%1» не читается").arg(shown);
    throw Exception(QStringLiteral("%1. %2").arg(
        what, MissingFileHint.isEmpty() ? QStringLiteral("Позовите учителя.") : MissingFileHint));
}

void TForm1::Button4Click()
{
    RequireQuestionFile();
    if (AskForPupil && !Identified) {
        ShowIdentification(true);
        return;
    }
    RestartCountdown();
    Nachalo();
    WithinRun([this] { ReadFirstBlock(); });
    showScreen(this, Screen::Welcome, false);
}

void TForm1::Button2Click()
{
    // In a lab the next attempt may be another pupil's: who sits here is asked again.
    if (AskForPupil) {
        RequireQuestionFile();
        Identified = false;
        Hide({Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19, Label41,
              Label56, Button2, Button6, Panel1});
        if (ReviewMode != Review::Mode::Off)
            ShowReview(false);
        Edit1->clear();
        Edit2->clear();
        Edit4->clear();
        // The next pupil picks from their own class's names.
        Edit5->clear();
        RosterFor.clear();
        PersonalAsked = false;
        Edit1->setCompleter(nullptr);
        Label54->setGeometry(144, 304, 400, 72);
        Hide({Label55});
        SetServerLine(QString());
        Button5->setEnabled(true);
        SetCaption(Label40, RosterExpected
                                ? QStringLiteral("Впишите класс и код урока, затем выберите себя.")
                                : QStringLiteral("Заполните оба поля и нажмите «Далее»."));
        ShowIdentification(true);
        // The last run's time left must not run out over the next pupil's name.
        CountdownFrom.reset();
        TimeLeft = -1;
        return;
    }
    RestartCountdown();
    Nachalo();
    WithinRun([this] { ReadFirstBlock(); });
}

// The run's first question: past the rule lines at the top, or the first drawn.
void TForm1::ReadFirstBlock()
{
    if (Pick > 0) {
        ReadDrawn();
    } else {
        for (qint64 i = 0; i < RuleLines; ++i)
            ReadLine(Grammar::Expect::FirstHash);
        ReadLine(Grammar::Expect::FirstHash);
    }
    Dispatch();
}

void TForm1::Button1Click()
{
    WithinRun([this] {
        // The pupil's ticks, read as proverka reads them.
        RunEvents::Answered answer = Scored();
        // A drawn run ends with its last drawn question, wherever that is in the file.
        answer.last = Pick > 0 ? LastDrawn() : CurrentLine.is("EXIT");
        Q_EMIT questionAnswered(answer);
        if (Pick > 0) {
            if (LastDrawn()) {
                EXIT_1();
                EndRun(Outcome::Ending::Finished);
                return;
            }
            ReadDrawn();
            Dispatch();
            return;
        }
        if (CurrentLine.is("EXIT")) {
            EXIT_1();
            EndRun(Outcome::Ending::Finished);
        }
        Dispatch();
    });
}

// The question on screen: its number in the file.
qint64 TForm1::FileNumber() const
{
    if (Pick > 0 && QuestionNumber > 0 && QuestionNumber <= qint64(Drawn.size()))
        return Drawn[size_t(QuestionNumber - 1)];
    return QuestionNumber;
}

bool TForm1::LastDrawn() const
{
    return QuestionNumber >= qint64(Drawn.size());
}

// Goes to the next drawn block and reads its first line, which the counting pass saw
// was a "#"; the block's own lines are read, and checked, as any run's are.
void TForm1::ReadDrawn()
{
    const qint64 number = Drawn[size_t(QuestionNumber)];
    QuestionFile.seek(BlockPlaces[size_t(number - 1)]);
    ReadLine(Grammar::Expect::FirstHash);
}

void TForm1::Button3Click()
{
    // In a lab one click must not end a pupil's test.
    if (AskForPupil && RunOpen && Button1->isVisible() && !ConfirmLeave())
        return;
    EndRun(Outcome::Ending::Exit);
    close();
}

// ---- The countdown ----------------------------------------------------------

void TForm1::Timer1Timer()
{
    const qint64 before = TimeLeft;
    --TimeLeft;
    // A stopped, suspended or starved process gets no time back: the ticks it missed count.
    if (CountdownFrom && Timer1->isActive()) {
        TimeLeft = qMin(TimeLeft, ClockedLeft());
        if (before > 0 && TimeLeft < 0)
            TimeLeft = 0;
    }
    SetCaption(Label20, QString::number(TotalTime));
    SetCaption(Label22, QString::number(TimeLeft));
    ProgressBar1->setValue(barValue(TimeLeft));
    ForReader();
    if (RunOpen && Button1->isVisible() && TimeLeft != TotalTime &&
        Speech::timeWorthSaying(TimeLeft))
        Announcer->say(Label22->accessibleName());
    // The time a finished run had left may run out while the pupil reads the review.
    if (TimeLeft == 0 && !RunAborted && !Button8->isVisible()) {
        // The teacher's rule: the question on screen counts as it stands.
        if (RunRules.scoreAtTimeout && RunOpen && QuestionNumber > 0 && Button1->isVisible()) {
            RunEvents::Answered answer = Scored();
            answer.last = true;
            answer.onScreen = true;
            Q_EMIT questionAnswered(answer);
            ScoredAtTimeout = true;
        }
        EXIT_1();
        EndRun(Outcome::Ending::Time);
    }
}

// ---- The review -------------------------------------------------------------

const QVector<Review::Item> &TForm1::Reviewed() const
{
    static const QVector<Review::Item> none;
    return ReviewItems ? ReviewItems->items() : none;
}

void TForm1::ShowReview(bool visible)
{
    // The keys and boxes show question by question (ReviewAt).
    if (visible)
        Show({Label42, Label43, Label48, Button7, Button8});
    else
        showScreen(this, Screen::Review, false);
    // The review's panel takes the place of the question's.
    Panel1->setVisible(!visible);
}

void TForm1::ShowResults(bool visible)
{
    Show({Label12, Label13, Label14, Label15, Label16, Label17, Label18, Label19, Button6},
         visible);
    Label56->setVisible(visible && TimeUpShown);
    if (!visible) {
        ResultLineShown = Label41->isVisible();
        Label41->hide();
    } else {
        Label41->setVisible(ResultLineShown);
    }
}

void TForm1::ReviewAt(int index)
{
    ReviewIndex = index;
    const Review::Item &item = Reviewed()[index];
    Label42->setText(Review::heading(index, int(Reviewed().size())));
    if (item.code.contains(true)) {
        // Code in its own face: the lines as markup, every character of them escaped.
        QStringList html;
        for (int n = 0; n < item.lines.size(); ++n) {
            const QString line = item.lines[n].toHtmlEscaped();
            html << (item.code.value(n) ? QStringLiteral("<span style=\"font-family:'%1'; "
                                                         "white-space:pre\">%2</span>")
                                              .arg(QString::fromLatin1(Fonts::MonoFace), line)
                                        : line);
        }
        Label43->setTextFormat(Qt::RichText);
        Label43->setText(html.join(QStringLiteral("<br>")));
    } else {
        Label43->setTextFormat(Qt::PlainText);
        Label43->setText(item.lines.join(QLatin1Char('\n')));
    }
    ShowReviewPicture(item);
    Label52->setVisible(item.typed);
    if (item.typed)
        SetCaption(Label52, Review::typedLines(item, ReviewMode));
    QLabel *const keyed[] = {Label44, Label45, Label46, Label47, Label58, Label59};
    const Boxes boxes = ReviewBoxes();
    PlaceBoxes(boxes, item.variants);
    for (int k = 0; k < QuestionModel::MaxVariants; ++k) {
        const bool shown = k < item.variants;
        const QRect place = VariantPlace(item.variants, k);
        // The mark beside its box: where four's always were, in the middle of a closer one's.
        static constexpr int FourMarks[] = {228, 272, 312, 352};
        keyed[k]->move(16, item.variants <= 4 ? FourMarks[qMin(k, 3)] : place.center().y() - 10);
        QCheckBox *const box = boxes[size_t(k)];
        box->setText(item.captions[k]);
        // Closer boxes are lower: a long caption goes over lines as on the question's.
        // Four or fewer show as they always did.
        if (item.variants > 4) {
            LongText::fitVariant(box);
        } else if (box->property(FocusMarkStyle::Wrapped).toBool()) {
            box->setProperty(FocusMarkStyle::Wrapped, false);
            box->setToolTip(QString());
            box->update();
        }
        box->setChecked(item.ticked[size_t(k)]);
        box->setProperty(FocusMarkStyle::RadioLook, item.single);
        box->setVisible(shown);
        const Review::Mark mark = Review::markOf(item, k, ReviewMode);
        const bool wrong = mark == Review::Mark::WrongTick;
        SetCaption(keyed[k], mark == Review::Mark::None ? QString()
                             : wrong                    ? QStringLiteral("ошибка")
                                                        : QStringLiteral("верный"));
        setInk(keyed[k], QPalette::WindowText,
               Contrast::ink(this, wrong ? Contrast::WrongTickInk : color(Ink::Red)));
        keyed[k]->setVisible(shown && mark != Review::Mark::None);
        // Said with the box, so that a screen reader gives the key beside the tick.
        box->setAccessibleDescription(mark == Review::Mark::None ? QString()
                                      : wrong ? QStringLiteral("отмечен ошибочно: неверный вариант")
                                              : QStringLiteral("верный вариант"));
    }
    SetCaption(Label48, Review::verdict(item, ReviewMode));
    // A right answer in green, a wrong one in red, as a teacher marks them.
    const bool right = ReviewMode == Review::Mode::Marks &&
                       item.seen == Review::Item::Seen::Answered && item.right();
    setInk(Label48, QPalette::WindowText,
           Contrast::ink(this, right ? Contrast::RightInk : color(Ink::Red)));
    const bool last = index + 1 >= Reviewed().size();
    if (last && focusWidget() == Button8)
        Button7->setFocus();
    Button8->setEnabled(!last);
}

// The picture as the pupil saw it: read again, and shown only if it is still the same.
void TForm1::ShowReviewPicture(const Review::Item &item)
{
    Label51->hide();
    if (item.picturePath.isEmpty())
        return;
    QFile file(item.picturePath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(PictureFile::MaxBytes + 1);
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) !=
        item.pictureSha256)
        return;
    if (const PictureImage::Decoded picture =
            PictureImage::decode(bytes, PictureImage::ReviewBox.size())) {
        Label51->setAccessibleName(QStringLiteral("Рисунок к вопросу"));
        placePicture(Label51, PictureImage::ReviewBox, picture.image);
    }
}

void TForm1::Button6Click()
{
    ShowResults(false);
    ShowReview(true);
    ReviewAt(0);
    Button8->setEnabled(Reviewed().size() > 1);
    (Button8->isEnabled() ? Button8 : Button7)->setFocus();
}

// Back from the first question is back to the grade.
void TForm1::Button7Click()
{
    if (ReviewIndex > 0) {
        ReviewAt(ReviewIndex - 1);
        return;
    }
    ShowReview(false);
    ShowResults(true);
    Button6->setFocus();
}

void TForm1::Button8Click()
{
    if (ReviewIndex + 1 < Reviewed().size())
        ReviewAt(ReviewIndex + 1);
}

// ---- The journal ------------------------------------------------------------

void TForm1::ShowIdentification(bool visible)
{
    if (visible)
        showScreen(this, Screen::Welcome, false);
    showScreen(this, Screen::Pupil, visible);
    showScreen(this, Screen::Code, visible && ServerMode);
    showScreen(this, Screen::Personal, visible && ServerMode && PersonalAsked);
    if (visible && ServerMode) {
        // Three fields here: the words for two would be wrong.
        if (Label40->text() == QStringLiteral("Заполните оба поля и нажмите «Далее»."))
            SetCaption(Label40, QStringLiteral("Заполните все поля и нажмите «Далее»."));
        Label54->setVisible(!Label54->text().isEmpty());
    }
    if (visible)
        (RosterExpected && RosterFor.isEmpty() ? Edit2 : Edit1)->setFocus();
    if (visible && ServerMode)
        Q_EMIT identificationShown();
}

void TForm1::SetServerLine(const QString &text)
{
    Label54->setText(text);
    Label54->setVisible(!text.isEmpty() && Edit1->isVisible());
}

void TForm1::Button5Click()
{
    const QString name = Pupil::field(Edit1->text());
    const QString klass = Pupil::field(Edit2->text());
    // Waiting for the server: Enter in a field must not begin again.
    if (ServerMode && !Button5->isEnabled())
        return;
    if (name.isEmpty() || klass.isEmpty()) {
        SetCaption(Label40, name.isEmpty()
                                ? QStringLiteral("Впишите фамилию и имя (до 100 знаков).")
                                : QStringLiteral("Впишите класс (до 100 знаков)."));
        (name.isEmpty() ? Edit1 : Edit2)->setFocus();
        return;
    }
    if (ServerMode) {
        // The code as read aloud in the class: blanks between the digits are not part of it.
        QString code = Pupil::field(Edit4->text());
        code.remove(QLatin1Char(' '));
        if (code.isEmpty()) {
            SetCaption(Label40, QStringLiteral("Впишите код урока."));
            Edit4->setFocus();
            return;
        }
        if (RosterExpected && RosterFor != RosterKey()) {
            AskRoster();
            return;
        }
        QString personal = Pupil::field(Edit5->text());
        personal.remove(QLatin1Char(' '));
        if (PersonalAsked && personal.isEmpty()) {
            SetCaption(Label40, QStringLiteral("Впишите личный код со своей карточки."));
            Edit5->setFocus();
            return;
        }
        SetCaption(Label40, QStringLiteral("Заполните все поля и нажмите «Далее»."));
        Button5->setEnabled(false);
        SetServerLine(QStringLiteral("Соединение с сервером…"));
        Q_EMIT pupilForServer(name, klass, code, PersonalAsked ? personal : QString());
        return;
    }
    Q_EMIT pupilGiven(name, klass);
    Identified = true;
    ShowIdentification(false);
    try {
        Button4Click();
    } catch (...) {
        // The run never showed (its file would not open): the pupil may try again.
        if (!Panel1->isVisible())
            ShowIdentification(true);
        throw;
    }
}

// Only while the name screen waits for the server's answer.
void TForm1::BeginServedRun(const QString &questionFile)
{
    if (!ServerMode || !Edit1->isVisible() || Button5->isEnabled())
        return;
    QuestionFileName = questionFile;
    // The server drew and shuffled the run, and its file's lines give the rules.
    Pick = 0;
    ShuffleVariants = false;
    LabRules = Rules::Set();
    LabLocked = {};
    ReviewMode = Review::Mode::Off;
    Button5->setEnabled(true);
    SetServerLine(QString());
    // The served file's rule lines give its time from now on.
    ShowRules();
    Press(&TForm1::StartServedRun);
}

void TForm1::FollowServerTime(qint64 left)
{
    if (!ServerMode || !RunOpen || !Button1->isVisible() || TimeLeft <= 0)
        return;
    const bool clocked = CountdownFrom && Timer1->isActive();
    const ServerTime::Countdown c = ServerTime::follow(TotalTime, left, clocked, Clock());
    TotalTime = c.total;
    TimeLeft = c.timeLeft;
    if (clocked)
        CountdownFrom = c.from;
    SetCaption(Label20, QString::number(TotalTime));
    SetCaption(Label22, QString::number(TimeLeft));
    ProgressBar1->setMaximum(barValue(TotalTime));
    ProgressBar1->setValue(barValue(TimeLeft));
    ForReader();
}

void TForm1::ShowServedTimeUnknown()
{
    SetCaption(Label32,
               QStringLiteral("Вам будут задаваться вопросы; время на тест задаёт учитель"));
}

void TForm1::StartServedRun()
{
    Identified = true;
    ShowIdentification(false);
    try {
        Button4Click();
    } catch (...) {
        if (!Panel1->isVisible()) {
            Identified = false;
            ShowIdentification(true);
        }
        throw;
    }
}

QString TForm1::RosterKey() const
{
    QString code = Pupil::field(Edit4->text());
    code.remove(QLatin1Char(' '));
    return Pupil::field(Edit2->text()) + u'\n' + code;
}

// The class's names, once the class and the code are typed; false when one is missing.
bool TForm1::AskRoster()
{
    const QString klass = Pupil::field(Edit2->text());
    QString code = Pupil::field(Edit4->text());
    code.remove(QLatin1Char(' '));
    if (klass.isEmpty() || code.isEmpty()) {
        SetCaption(Label40, klass.isEmpty() ? QStringLiteral("Впишите класс (до 100 знаков).")
                                            : QStringLiteral("Впишите код урока."));
        (klass.isEmpty() ? Edit2 : Edit4)->setFocus();
        return false;
    }
    Button5->setEnabled(false);
    SetServerLine(QStringLiteral("Загружается список класса…"));
    Q_EMIT rosterWanted(klass, code);
    return true;
}

void TForm1::ExpectRoster()
{
    if (!ServerMode || !Edit1->isVisible() || RosterExpected)
        return;
    RosterExpected = true;
    SetCaption(Label40, QStringLiteral("Впишите класс и код урока, затем выберите себя."));
    // The window's focus, whether or not it is the active window yet.
    if (Edit1->text().isEmpty() && (!focusWidget() || focusWidget() == Edit1))
        Edit2->setFocus();
}

void TForm1::ShowRoster(const QStringList &names, bool personal)
{
    if (!ServerMode || !Edit1->isVisible() || Button5->isEnabled())
        return;
    Button5->setEnabled(true);
    RosterExpected = true;
    const QString klass = Pupil::field(Edit2->text());
    if (names.isEmpty()) {
        RosterFor.clear();
        SetServerLine(QStringLiteral("В списке учителя нет класса «%1». Проверьте, как записан "
                                     "класс.")
                          .arg(klass));
        Edit2->setFocus();
        Edit2->selectAll();
        return;
    }
    RosterFor = RosterKey();
    PersonalAsked = personal;
    showScreen(this, Screen::Personal, personal);
    // The server's line goes under the personal code's row.
    Label54->setGeometry(144, personal ? 344 : 304, 400, personal ? 38 : 72);
    delete NameList;
    NameList = new QCompleter(names, this);
    NameList->setCaseSensitivity(Qt::CaseInsensitive);
    NameList->setFilterMode(Qt::MatchContains);
    NameList->setCompletionMode(QCompleter::PopupCompletion);
    NameList->setMaxVisibleItems(7);
    NameList->popup()->setAccessibleName(QStringLiteral("Ученики класса %1").arg(klass));
    NameList->popup()->setFont(Edit1->font());
    Edit1->setCompleter(NameList);
    // Qt's popup is not on the accessibility bus: the reader hears each name the arrows reach.
    connect(NameList, qOverload<const QString &>(&QCompleter::highlighted), Announcer,
            [this](const QString &name) { Announcer->say(name); });
    Edit1->setAccessibleDescription(QStringLiteral("Начните вводить фамилию и выберите себя из "
                                                   "списка стрелками и клавишей Enter"));
    SetCaption(Label40, QStringLiteral("Выберите себя из списка класса и нажмите «Далее»."));
    SetServerLine(QString());
    Edit1->setFocus();
    // The whole class at once, or those that match what is typed.
    NameList->setCompletionPrefix(Edit1->text());
    NameList->complete();
    Announcer->say(QStringLiteral("Список класса %1: %2. Начните вводить фамилию, стрелки "
                                  "выбирают, Enter — выбрать.")
                       .arg(klass)
                       .arg(names.size()));
}

void TForm1::RefuseRoster(const QString &message)
{
    if (!ServerMode || !Edit1->isVisible() || Button5->isEnabled())
        return;
    Button5->setEnabled(true);
    RosterFor.clear();
    SetServerLine(message);
    Edit4->setFocus();
    Edit4->selectAll();
}

void TForm1::RefuseIdentification(const QString &message)
{
    if (!ServerMode || !Edit1->isVisible() || Button5->isEnabled())
        return;
    Button5->setEnabled(true);
    SetServerLine(message);
    Edit4->setFocus();
    Edit4->selectAll();
}

void TForm1::ShowServerResult(const RunEvents::Ended &result)
{
    if (!ServerMode)
        return;
    SetCaption(Label14, result.exact.shown());
    Label15->move(qMax(376, Label14->x() + Label14->width() + 6), Label15->y());
    SetCaption(Label17, QString::number(result.maximum));
    SetCaption(Label19, result.grade > 0 ? QString::number(result.grade) : QStringLiteral("—"));
    ForReader();
    Label41->hide();
}

void TForm1::ShowServerWaiting(const QString &line)
{
    if (!ServerMode)
        return;
    SetCaption(Label41, line.isEmpty() ? QStringLiteral("Ответы сохранены на этом компьютере. "
                                                        "Результат будет у учителя.")
                                       : line);
    Label41->setVisible(Label12->isVisible());
}

void TForm1::ShowAnswersWaiting(bool waiting)
{
    AnswersWaiting = waiting;
    if (!ServerMode)
        return;
    SetCaption(Label55, QStringLiteral("Нет связи с сервером: ответы сохраняются на этом "
                                       "компьютере"));
    Label55->setVisible(waiting && Button1->isVisible());
}

// The question on screen scored by proverka as its boxes stand.
RunEvents::Answered TForm1::Scored()
{
    RunEvents::Answered answer = AsShown();
    const Outcome::Points before = ScoreNow();
    proverka();
    answer.exact = {ScoreNow().sixtieths - before.sixtieths};
    answer.points = int(answer.exact.floor());
    answer.score = Score;
    answer.exactScore = ScoreNow();
    return answer;
}

// The question on screen with the boxes as they stand.
RunEvents::Answered TForm1::AsShown() const
{
    RunEvents::Answered a;
    a.question = Current;
    for (int k = 1; k <= QuestionModel::MaxVariants; ++k)
        a.ticked[size_t(k - 1)] = VariantBox(k)->isChecked();
    if (Current.typed)
        a.typedText = TypedAnswer::kept(Edit3->text());
    a.score = Score;
    a.exactScore = ScoreNow();
    return a;
}

void TForm1::SwitchedAway()
{
    // Before Start and after the grade the pupil may look at anything.
    if (!CountSwitches || !RunOpen)
        return;
    Q_EMIT switchedAway(++SwitchCount);
}

// Says once how the run ended; a finished run's time running out later ends nothing.
void TForm1::EndRun(Outcome::Ending ending, const QString &message)
{
    if (!RunOpen)
        return;
    RunOpen = false;
    // The question on screen when the time ran out or the pupil left is kept, unscored.
    if ((ending == Outcome::Ending::Time || ending == Outcome::Ending::Exit) &&
        QuestionNumber > 0 && !ScoredAtTimeout) {
        RunEvents::Answered unanswered = AsShown();
        unanswered.answered = false;
        unanswered.last = true;
        unanswered.onScreen = ending == Outcome::Ending::Time;
        Q_EMIT questionAnswered(unanswered);
    }
    RunEvents::Ended ended;
    ended.ending = ending;
    ended.points = Score;
    ended.exact = ScoreNow();
    ended.maximum = Maximum();
    ended.grade =
        Outcome::graded(ending) ? Outcome::grade(ended.exact, ended.maximum, RunRules.grades) : 0;
    ended.message = message;
    Q_EMIT runEnded(ended);
    if (ending == Outcome::Ending::Finished || ending == Outcome::Ending::Time)
        TellEnd(ending == Outcome::Ending::Time);
}

// The result told at once and in one, rather than found by moving through the labels; with
// a review, the time running out is said on the screen too.
void TForm1::TellEnd(bool timeUp)
{
    const qint64 counted = QuestionNumber - (timeUp && !ScoredAtTimeout ? 1 : 0);
    QStringList words{Label12->text() + QLatin1Char('.')};
    if (timeUp)
        words << Speech::timeUp(counted, QuestionCount);
    if (!ServerMode)
        words << Label13->accessibleName() + QLatin1Char('.')
              << Label18->accessibleName() + QLatin1Char('.');
    Announcer->say(words.join(QLatin1Char(' ')));
    if (ReviewMode == Review::Mode::Off || ServerMode)
        return;
    TimeUpShown = timeUp;
    if (timeUp)
        SetCaption(Label56, Speech::timeUp(counted, QuestionCount));
    Label56->resize(633, Label56->height());
    Label56->setVisible(timeUp);
    // The questions the time took are in the review too, even when none was answered.
    Button6->setVisible(!Reviewed().isEmpty());
}

// On a new question the reader hears its number and text with the first answer; the
// focus stays on that answer, so it is told again.
void TForm1::TellQuestion(QWidget *focused, bool focusMoved)
{
    for (QWidget *w : {static_cast<QWidget *>(Edit3), static_cast<QWidget *>(CheckBox1),
                       static_cast<QWidget *>(Button1)})
        w->setAccessibleDescription(
            w == focused ? Speech::question(QuestionNumber, Current.lines, Current.single)
                         : QString());
    if (!focusMoved)
        Speech::refocus(focused);
}

// The line shows when the writing thread says the folder refused the record: that it
// waits here once it does, and that it is nowhere when this computer refused it too.
void TForm1::ShowKept(RunEvents::Kept where)
{
    const bool delivered = where == RunEvents::Kept::InFolder;
    if (!delivered)
        SetCaption(Label41, where == RunEvents::Kept::OnThisComputer
                                ? QStringLiteral("Результат сохранён на этом компьютере: "
                                                 "папка учителя сейчас недоступна.")
                                : QStringLiteral("Результат не сохранён: позовите учителя."));
    // In the review, the line waits for the way back to the grade.
    if (Button8->isVisible())
        ResultLineShown = !delivered;
    else
        Label41->setVisible(!delivered && Label12->isVisible());
}
