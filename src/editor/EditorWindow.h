// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The teacher's test editor (--edit): the questions in a list, the selected one's fields,
// the rule lines as controls, the check's messages as one types and the pupil's screen
// drawn by the run's own form.
//
//   file -> QuestionModel::read -> Document -> TestEdit's changes (undo stack) -> write -> file
//                                     |-> a copy in a private folder -> checkQuestionFile
//                                     '-> one question of it -> TForm1, started as a run

#include "editor/TestEdit.h"
#include "teacher/QuestionCheck.h"

#include <QMainWindow>
#include <QTemporaryDir>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QUndoCommand;
class QUndoStack;
class QWidget;
class TForm1;

class EditorWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit EditorWindow(QWidget *parent = nullptr);
    ~EditorWindow() override;

    // A new test from the template, to be saved at path (empty: asked at the first save).
    void newTest(const QString &path = QString());
    // False, with the reason told, when the file cannot be read at all.
    bool open(const QString &path);
    // Over the test's own file: refused while a run could not go through it.
    bool save();
    bool saveAs();
    // Whatever state it is in, under another name than the test's.
    bool saveDraft();

    // The seams for tests: no box or dialog may block them. By default Qt's boxes.
    enum class Unsaved { Save, Discard, Cancel };
    std::function<Unsaved()> AskUnsaved;
    std::function<void(const QString &text)> Tell;
    std::function<QString()> ChoosePicture;
    std::function<QString()> ChooseBank;
    // The name to save under: a draft's, or the test's own.
    std::function<QString(bool draft)> ChooseSaveName;

    const QuestionModel::Document &document() const { return doc; }
    QString path() const { return doc.path; }
    QUndoStack *undoStack() const { return undo; }
    int current() const { return selected; }
    void select(int block);
    // The check and the preview now, not after the pause that follows typing.
    void refreshNow();
    const CheckReport &check() const { return report; }
    // The messages shown: each with the line it is about (0: the file as a whole).
    struct Message {
        qint64 line = 0;
        TestEdit::Place place;
        bool warning = false;
        QString text;
        QString bank;         // an import's note: the bank's file name, line its line there
        quint64 question = 0; // the question it concerns, as questionId (0: none)
    };
    const QList<Message> &messages() const { return shown; }
    // Whether a run would go through the test as it stands, and else why not.
    bool runnable() const;
    QString refusal() const;
    TForm1 *preview() const { return form; }
    // The preview's question could not be shown: why (empty while it shows).
    QString previewProblem() const;
    // A question's own number for the editor's session: it stays with the question when others
    // are added, removed or moved (0: no such question).
    quint64 questionId(int block) const;
    int blockOf(quint64 id) const;
    // A new test's encoding and line ends, chosen where it is first saved; a test read from a
    // file keeps its own.
    bool choosesFormat() const { return fresh; }
    TestEdit::Format newFormat() const { return format; }
    void setNewFormat(const TestEdit::Format &format);
    // Where a message leads: its question selected, its field focused.
    void goTo(const Message &message);

    void addQuestion();
    void duplicateQuestion();
    void removeQuestion();
    void moveQuestion(int by);
    void choosePicture();
    // A GIFT, Moodle XML or Aiken bank's questions after the selected one, as one step; its
    // notes among the check's messages. False when nothing came in, with the reason told.
    bool importBank();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DocumentChange;
    void build();
    void buildRules(QWidget *top);
    void buildFields(QWidget *middle);
    // A change by the teacher: applied, kept for undo; edits of one field merge.
    // reorder does to the questions' numbers what edit does to the blocks.
    void change(int mergeId, const std::function<void(QuestionModel::Document &)> &edit,
                const std::function<void(std::vector<quint64> &)> &reorder = {});
    // The document as undo and redo leave it.
    void restore(const QuestionModel::Document &to, const std::vector<quint64> &toIds, int block);
    void newIds();
    // An import's pictures go with its step when it is undone and come back when it is redone.
    void followImports();
    void fillList();
    void fillFields();
    // The kind, the worth and the variants' buttons as the block's lines say.
    void fillKinds();
    void fillRules();
    void scheduleRefresh();
    void showPreview();
    void markFields();
    void updateTitle();
    bool writeTo(const QString &path);
    bool confirmClose();
    QString questionTitle(int block) const;

    QuestionModel::Document doc;
    std::vector<quint64> ids; // one a block
    quint64 nextId = 1;
    bool fresh = false; // from the template, not read from a file
    TestEdit::Format format;
    // Read with a fault: the blocks past it are not in the model, so the file keeps them.
    bool truncated = false;
    int selected = -1;
    bool loading = false;
    QUndoStack *undo = nullptr;
    QTimer *refreshTimer = nullptr;
    QTemporaryDir scratch;
    CheckReport report;
    QList<Message> shown;
    QString previewError;
    // Each import's notes, shown while its step is done in the undo stack.
    struct Import {
        const QUndoCommand *step = nullptr;
        int index = 0;
        QList<Message> notes; // the first one the summary
        std::vector<quint64> brought;
        int left = 0; // questions not brought
        bool done = true;
        bool gone = false; // undone and another step made: never again
        QString folder;
        struct Picture {
            QString name;
            QByteArray bytes;
            bool removed = false;
        };
        QList<Picture> pictures;
    };
    QList<Import> imports;
    QString importSummary(const Import &i) const;

    QComboBox *timeMode = nullptr;
    QSpinBox *timeSeconds = nullptr;
    QComboBox *scoring = nullptr;
    QSpinBox *grade3 = nullptr, *grade4 = nullptr, *grade5 = nullptr;
    QCheckBox *timeout = nullptr;
    QListWidget *list = nullptr;
    QPushButton *addButton = nullptr, *duplicateButton = nullptr, *removeButton = nullptr;
    QPushButton *upButton = nullptr, *downButton = nullptr;
    QPlainTextEdit *text = nullptr;
    QComboBox *kind = nullptr;
    QSpinBox *worth = nullptr;
    QPushButton *addVariantButton = nullptr, *removeVariantButton = nullptr;
    QLabel *worthNote = nullptr;
    QGroupBox *variantsBox = nullptr;
    // One row a variant the run shows; the rows' count is the kinds', not the code's.
    QList<QCheckBox *> right;
    QList<QLineEdit *> variant;
    QWidget *answersBox = nullptr;
    QPlainTextEdit *answers = nullptr;
    QLineEdit *picture = nullptr;
    QPushButton *pictureButton = nullptr, *noPictureButton = nullptr;
    QLabel *fileState = nullptr;
    QListWidget *problems = nullptr;
    QStackedWidget *previewStack = nullptr;
    QLabel *previewNote = nullptr;
    TForm1 *form = nullptr;
};
