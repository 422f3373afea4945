// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include "form/PictureImage.h"
#include "questions/PictureFile.h"
#include "questions/Rules.h"
#include "questions/TextFile.h"
#include "run/ReviewLog.h"
#include "run/RunEvents.h"
#include "run/TypedAnswer.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QCompleter;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TMediaPlayer;
class VideoSurface;
namespace QuestionDraw {
class Shuffler;
}
namespace Speech {
class Announcer;
}

// The main window and the test engine in one: the engine works on the controls, and says
// what happened as plain values (RunEvents) to whoever listens:
//
//   question file -> FileSnapshot -> TForm1's steps on its controls
//                 -> runBegun, runCounted, questionShown, questionAnswered, runEnded
//                 -> the journal (RunRecorder), the review (Review::Log), the check
//
// The listeners are connected by the start-up (app/Listeners.h); the form keeps no record.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // A form without the intro: the welcome screen shows at once.
    explicit TForm1(QWidget *parent = nullptr);
    // Opens the intro clip while the form is built; throws EMCIDeviceError when
    // it cannot be played.
    explicit TForm1(const QString &introClip, QWidget *parent = nullptr);
    ~TForm1() override;

    // Where the bundled clip is: beside the executable in the build tree, or in
    // the data folder of an installation.
    static QString BundledIntro();

    // With a results folder, the pupil gives a name and class before question 1.
    bool AskForPupil = false;
    // In a lab (a results folder) or started from the menu: a question file that is not
    // there is named with its whole path, in Russian, before the name screen and before
    // anything of a run; MissingFileHint, when set, says what to do instead of «Позовите
    // учителя».
    bool NameMissingFile = false;
    QString MissingFileHint;
    // The line under the grade says where the record went.
    void ShowKept(RunEvents::Kept where);

    // Handlers, public so that tests drive them as the event loop would.
    void Button4Click(); // Start
    void Button1Click(); // Next
    void Button2Click(); // Again
    void Button3Click(); // Exit
    void Button5Click(); // On from the pupil's name and class
    void Button6Click(); // The review
    void Button7Click(); // Back in the review
    void Button8Click(); // Next in the review
    void Timer1Timer();
    void Timer2Timer();

    // Off unless a setting or the command line turns them on. Pick > 0: a run shows that
    // many questions drawn from the file. ShuffleVariants: each question's variants in a
    // random order.
    qint64 Pick = 0;
    bool ShuffleVariants = false;
    // How a typed answer is compared; a lab may forgive ё and typographic quotes.
    TypedAnswer::Reading TypedReading = TypedAnswer::Reading::Exact;
    // The lab's rules for a test and those it locked; a question file's own lines win over
    // the others. ShowRules() puts the file's time on the welcome screen.
    Rules::Set LabRules;
    std::array<bool, Rules::RuleCount> LabLocked{};
    void ShowRules();
    // Asked when Exit is pressed during a lab's run: true to end it. A test seam; by
    // default a question box, or true where no box could be answered (offscreen).
    std::function<bool()> ConfirmLeave;
    // A review after the grade, question by question, of what the log kept.
    Review::Mode ReviewMode = Review::Mode::Off;
    const Review::Log *ReviewItems = nullptr;
    // The clock the pupil's time is measured on, in milliseconds: it runs on while the
    // process is stopped or the machine sleeps. A test seam.
    static qint64 MonotonicMs();
    std::function<qint64()> Clock = &TForm1::MonotonicMs;
    // Test seam: the seed of the next run's draw and shuffle; a fresh one when unset.
    std::optional<quint32> SeedForTests;

    // The class server's run (app/Listeners.h): the name screen also asks the lesson's code,
    // and «Далее» says what was typed (pupilForServer) and waits for the answer: a served
    // test to run (BeginServedRun) or the reason there is none (RefuseIdentification). The
    // served file is run as it is (no draw, no shuffle, no lab rules, no review), and the
    // grade shown is the server's (ShowServerResult); the engine's own score never shows.
    bool ServerMode = false;
    void BeginServedRun(const QString &questionFile);
    void RefuseIdentification(const QString &message);
    void ShowServerResult(const RunEvents::Ended &result);
    // The line under the grade while the result cannot reach the server; by default that
    // the answers wait here.
    void ShowServerWaiting(const QString &line = QString());
    // The question screen's line while answers wait on this computer.
    void ShowAnswersWaiting(bool waiting);
    // The server's seconds left for the open run (form/ServerTime), at each of its replies.
    void FollowServerTime(qint64 left);
    // Server mode's welcome line: the time is the served test's, not yet known.
    void ShowServedTimeUnknown();
    // The teacher's class list: the server has one (ExpectRoster, at its hello's reply), so
    // the name is picked from the class's names (ShowRoster, asked for by rosterWanted once
    // the class and the lesson's code are typed), with a personal code when it asks one.
    void ExpectRoster();
    void ShowRoster(const QStringList &names, bool personal);
    void RefuseRoster(const QString &message);

    // On the full screen (form/FullScreen.h) the pupil switching to another window is
    // counted, run by run, and said with its count (switchedAway). A handler as the others.
    bool CountSwitches = false;
    qint64 SwitchCount = 0;
    void SwitchedAway();

    // The file a run opens: by default "QWST.txt" in the current directory.
    static const char *const DefaultQuestionFile;
    QString QuestionFileName = QString::fromLatin1(DefaultQuestionFile);

    // Run state.
    TextFile QuestionFile;
    // The test as Start found it; the run reads nothing else.
    std::shared_ptr<const FileSnapshot> Snapshot;
    TextLine CurrentLine;
    qint64 QuestionNumber = 0;
    qint64 Score = 0;
    // Sixtieths of a point over Score (0..59): a deduction's points need not be whole.
    int ScoreFraction = 0;
    // The rules in force for the run, and the rule lines at the top of its file.
    Rules::Set RunRules;
    bool RunRulesSet = false;
    qint64 RuleLines = 0;
    bool Expected1 = false;
    bool Expected2 = false;
    bool Expected3 = false;
    bool Expected4 = false;
    bool Expected5 = false;
    bool Expected6 = false;
    qint64 QuestionCount = 0;
    qint64 TotalTime = 0;
    qint64 TimeLeft = 0;
    // How the question file's text is decoded for display.
    TextEncoding QuestionsEncoding = TextEncoding::Windows1251;
    // Set when the file stopped a run: the countdown must not end it again.
    bool RunAborted = false;
    // Ticks of Timer2; the intro ends on the twelfth.
    qint32 IntroTicks = 0;
    // Since the question on screen was put up by a press.
    QElapsedTimer QuestionShown;
    // With a draw or a shuffle: the run's seed; with a draw, where each of the file's
    // blocks starts, the questions in the file (FileQuestions) and the drawn numbers.
    quint32 RunSeed = 0;
    std::vector<LinePlace> BlockPlaces;
    qint64 FileQuestions = 0;
    std::vector<qint64> Drawn;
    // The question the review shows.
    int ReviewIndex = 0;
    // Box k shows the file's variant VariantOrder[k] (from 0).
    QuestionDraw::Order VariantOrder = QuestionDraw::fileOrder();

    // Controls, named as on the form.
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QLabel *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr;
    QLabel *Label13 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr;
    QLabel *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr;
    QLabel *Label21 = nullptr, *Label22 = nullptr, *Label23 = nullptr, *Label24 = nullptr;
    QLabel *Label25 = nullptr, *Label26 = nullptr, *Label27 = nullptr, *Label28 = nullptr;
    QLabel *Label29 = nullptr, *Label30 = nullptr, *Label31 = nullptr, *Label32 = nullptr;
    QLabel *Label33 = nullptr, *Label34 = nullptr, *Label35 = nullptr, *Label36 = nullptr;
    QLabel *Label37 = nullptr;
    QLabel *Label38 = nullptr, *Label39 = nullptr, *Label40 = nullptr, *Label41 = nullptr;
    QLabel *Label42 = nullptr, *Label43 = nullptr, *Label44 = nullptr, *Label45 = nullptr;
    QLabel *Label46 = nullptr, *Label47 = nullptr, *Label48 = nullptr;
    // A typed answer's caption and field; the question's picture on the panel; in the
    // review, the picture and what was typed.
    QLabel *Label49 = nullptr, *Label50 = nullptr, *Label51 = nullptr, *Label52 = nullptr;
    QLineEdit *Edit3 = nullptr;
    // The class server's: the lesson code's caption and field, what the server said on the
    // name screen, and the question screen's line while answers wait.
    QLabel *Label53 = nullptr, *Label54 = nullptr, *Label55 = nullptr;
    QLineEdit *Edit4 = nullptr;
    // With a class list: the personal code's caption and field, and the class's names.
    QLabel *Label57 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QCompleter *NameList = nullptr;
    // With a review, when the time ran out: how many questions counted.
    QLabel *Label56 = nullptr;
    // What a screen reader is told beyond the controls' names.
    Speech::Announcer *Announcer = nullptr;
    QCheckBox *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr,
              *CheckBox8 = nullptr;
    // The review's fifth and sixth boxes and their keys' marks.
    QCheckBox *CheckBox11 = nullptr, *CheckBox12 = nullptr;
    QLabel *Label58 = nullptr, *Label59 = nullptr;
    QPushButton *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton *Button5 = nullptr;
    QFrame *Panel1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr,
              *CheckBox4 = nullptr;
    // A question's fifth and sixth variants.
    QCheckBox *CheckBox9 = nullptr, *CheckBox10 = nullptr;
    using Boxes = std::array<QCheckBox *, QuestionModel::MaxVariants>;
    // The question's boxes and the review's, first to last.
    Boxes QuestionBoxes() const;
    Boxes ReviewBoxes() const;
    // Where box k (from 0) of a question of n variants lies: four or fewer as the window
    // always had them, five or six closer together in the same room.
    static QRect VariantPlace(int variants, int k);
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    VideoSurface *OleContainer1 = nullptr;
    TMediaPlayer *MediaPlayer1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

Q_SIGNALS:
    void pupilGiven(const QString &name, const QString &klass);
    // Server mode: the name screen is up; «Далее» was pressed with these.
    void identificationShown();
    void pupilForServer(const QString &name, const QString &klass, const QString &code,
                        const QString &personal);
    // With a class list: its names for this class, under the lesson's code.
    void rosterWanted(const QString &klass, const QString &code);
    void runBegun(const RunEvents::Begun &event);
    void runCounted(const RunEvents::Counted &event);
    void questionShown(const RunEvents::Question &event);
    void questionAnswered(const RunEvents::Answered &event);
    void runEnded(const RunEvents::Ended &event);
    // The run's count so far, each time the pupil switched away during it.
    void switchedAway(qint64 count);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormPaint();

    void Nachalo();
    void RequireQuestionFile() const;
    void SKOLIKO_VOPROSOV();
    void KAKOJ_VOPROS();
    void Napisatj_vopros();
    void VARIANTJ_OTVETOV();
    void TypedAnswers();
    QString AnswerForm();
    // «Выбор: один» or «Баллы: …» on the line just read, into kind; false for another line.
    struct KindLines {
        bool single = false;
        qint64 choiceLine = 0;
        int worth = 4;
        bool worthGiven = false;
    };
    bool KindLine(const QString &text, KindLines &kind) const;
    // A single choice with its one «+» among the boxes shown, or the error at its line.
    void CheckSingle(const KindLines &kind, bool typed, int keyed) const;
    void ShowSingle(bool single);
    void HideBoxesFrom(int first);
    void PlaceBoxes(const Boxes &boxes, int variants);
    void TrimPanelLines();
    PictureImage::Decoded LoadPicture(const QString &name, PictureFile::Read *read = nullptr) const;
    void ShowPicture(const QString &name);
    void ShowReviewPicture(const Review::Item &item);
    void proverka();
    void EXIT_1();
    qint64 FileNumber() const;
    bool LastDrawn() const;
    void ReadDrawn();
    void ReadFirstBlock();
    void CheckBlocks();
    Outcome::Points ScoreNow() const;
    void AddPoints(Outcome::Points points);
    bool ScoredAtTimeout = false;

    void Dispatch();
    void ReadLine(const char *expected);
    void CheckNotStalled();
    void CheckText() const;
    void NoteSuspect();
    [[noreturn]] void Unexpected() const;
    [[noreturn]] void BlockError(qint64 line, const QString &what) const;
    [[noreturn]] void FileError(qint64 line, const QString &what) const;
    template <class F> void WithinRun(F &&steps);
    void AbortRun(const std::exception &e);

    void BuildControls();
    QTimer *MakeTimer(const char *name, void (TForm1::*handler)());
    void Handle(void (TForm1::*handler)());
    void Press(void (TForm1::*handler)());
    void RestartCountdown();
    qint64 ClockedLeft() const;
    bool TimeUpByClock() const;
    QLabel *TextLineLabel(int n) const;
    QCheckBox *VariantBox(int n) const;
    bool &Expected(int n);
    void ForReader();
    QString WelcomeWords() const;
    static void SetCaption(QLabel *label, const QString &text);
    static void Show(std::initializer_list<QWidget *> widgets, bool visible = true);
    static void Hide(std::initializer_list<QWidget *> widgets) { Show(widgets, false); }

    const QVector<Review::Item> &Reviewed() const;
    void ShowReview(bool visible);
    void ShowResults(bool visible);
    void ReviewAt(int index);

    void ShowIdentification(bool visible);
    void StartServedRun();
    void SetServerLine(const QString &text);
    bool RosterExpected = false, PersonalAsked = false;
    QString RosterFor; // the class and the code the names shown were given for
    QString RosterKey() const;
    bool AskRoster();
    bool AnswersWaiting = false;
    RunEvents::Answered AsShown() const;
    RunEvents::Answered Scored();
    void EndRun(Outcome::Ending ending, const QString &message = QString());
    void TellEnd(bool timeUp);
    void TellQuestion(QWidget *focused, bool focusMoved);
    bool TimeUpShown = false;

    // Where on Clock the running countdown started; unset when the ticks are the tests'.
    std::optional<qint64> CountdownFrom;

    const char *Expecting = "";
    // The first line of the current block that nearly is a keyword: when the block
    // goes wrong further on, that line is the one to name.
    qint64 SuspectLine = 0;
    QString SuspectText;

    std::unique_ptr<QuestionDraw::Shuffler> Shuffle;
    // The question on screen as it was put up.
    RunEvents::Question Current;
    KindLines CurrentKind;
    // What each question of the file is worth, by its number, when one says; empty when none.
    std::vector<int> Worths;
    // The asked questions' worth over four points each: 0 unless «Баллы:» says otherwise.
    qint64 WorthOverFour = 0;
    // Whether Worths were read before the run; else each question adds its worth when shown.
    bool WorthsRead = false;
    qint64 Maximum() const;
    // From Start until the run has said how it ended.
    bool RunOpen = false;
    bool Identified = false;
    bool ResultLineShown = false;
};
