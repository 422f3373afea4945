// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorWindow.h"

#include "exchange/Exchange.h"
#include "form/FocusMark.h"
#include "form/PictureImage.h"
#include "form/Unit1.h"
#include "questions/PictureFile.h"
#include "questions/QuestionGrammar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

namespace Model = QuestionModel;
using TestEdit::Field;

namespace {

// Edits of one field in a row undo as one; other changes one at a time.
enum MergeId { NoMerge = -1, TextId = 1, AnswersId = 2, WorthId = 3, VariantId = 10 };

// The variants a run shows of a question.
constexpr int VariantRows = TestEdit::MaxVariants;

// The kind control's items, in its order.
enum KindItem { SeveralItem, OneItem, TypedItem };

KindItem kindItem(const Model::Block *b)
{
    if (b && b->kind == Model::Kind::Typed)
        return TypedItem;
    return b && b->single ? OneItem : SeveralItem;
}

// «1 балл», «2 балла», «5 баллов».
QString points(int n)
{
    const int tens = n % 100, ones = n % 10;
    const char *word = tens >= 11 && tens <= 14 ? "баллов"
                       : ones == 1              ? "балл"
                       : ones >= 2 && ones <= 4 ? "балла"
                                                : "баллов";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

// Code between fences in the run's monospace face, so the teacher sees which lines are code.
class CodeLines : public QSyntaxHighlighter {
public:
    explicit CodeLines(QTextDocument *parent) : QSyntaxHighlighter(parent)
    {
        code.setFontFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
        code.setBackground(QColor(0xEE, 0xEE, 0xEE));
        fence.setForeground(QColor(0x55, 0x55, 0x55));
        fence.setFontFamilies(code.fontFamilies().toStringList());
    }

protected:
    void highlightBlock(const QString &line) override
    {
        const bool inCode = previousBlockState() == 1;
        if (QuestionGrammar::isCodeFence(line)) {
            setFormat(0, int(line.size()), fence);
            setCurrentBlockState(inCode ? 0 : 1);
            return;
        }
        if (inCode)
            setFormat(0, int(line.size()), code);
        setCurrentBlockState(inCode ? 1 : 0);
    }

private:
    QTextCharFormat code, fence;
};

// As TestEdit::moveBlock moves the block.
void moveId(std::vector<quint64> &ids, int from, int to)
{
    if (from < 0 || to < 0 || from >= int(ids.size()) || to >= int(ids.size()) || from == to)
        return;
    const quint64 id = ids[size_t(from)];
    ids.erase(ids.begin() + from);
    ids.insert(ids.begin() + to, id);
}

QString linesOf(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// The field's lines as typed: toPlainText would make a no-break space a blank, and so
// change a line the teacher did not touch. A line separator breaks the line on screen,
// and so in the file.
QStringList fieldLines(const QPlainTextEdit *edit)
{
    QString all = edit->document()->toRawText();
    all.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    return all.isEmpty() ? QStringList() : all.split(QChar::ParagraphSeparator);
}

} // namespace

// One step of the undo stack: the whole document before and after, which for a test is small.
class DocumentChange : public QUndoCommand {
public:
    DocumentChange(EditorWindow *window, Model::Document before, Model::Document after,
                   std::vector<quint64> beforeIds, std::vector<quint64> afterIds, int block,
                   int merge)
        : window(window), before(std::move(before)), after(std::move(after)),
          beforeIds(std::move(beforeIds)), afterIds(std::move(afterIds)), block(block), merge(merge)
    {
        setText(QStringLiteral("изменение"));
    }
    void undo() override { window->restore(before, beforeIds, block); }
    void redo() override
    {
        // The window made the change itself as the teacher typed.
        if (first) {
            first = false;
            return;
        }
        window->restore(after, afterIds, block);
    }
    int id() const override { return merge; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const DocumentChange *>(other);
        if (o->block != block)
            return false;
        after = o->after;
        afterIds = o->afterIds;
        return true;
    }

private:
    EditorWindow *window;
    Model::Document before, after;
    std::vector<quint64> beforeIds, afterIds;
    int block, merge;
    bool first = true;
};

EditorWindow::EditorWindow(QWidget *parent) : QMainWindow(parent)
{
    AskUnsaved = [this] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Ормивар: редактор тестов"),
                        QStringLiteral("В тесте есть несохранённые изменения. Сохранить их?"),
                        QMessageBox::NoButton, this);
        QPushButton *yes = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
        QPushButton *no =
            box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
        box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        box.exec();
        return box.clickedButton() == yes  ? Unsaved::Save
               : box.clickedButton() == no ? Unsaved::Discard
                                           : Unsaved::Cancel;
    };
    Tell = [this](const QString &message) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ормивар: редактор тестов"), message,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    ChoosePicture = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Рисунок к вопросу"),
                                            QFileInfo(doc.path).absolutePath(),
                                            QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.gif "
                                                           "*.svg)"));
    };
    ChooseBank = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Импорт банка вопросов"), QFileInfo(doc.path).absolutePath(),
            QStringLiteral("Банки вопросов: GIFT, Moodle XML, Aiken (*.gift *.txt *.xml);;Все "
                           "файлы (*)"));
    };
    ChooseSaveName = [this](bool draft) {
        // A new test's encoding and line ends are the file type's; an old file keeps its own.
        QStringList filters;
        const QList<TestEdit::Format> choices = TestEdit::formats();
        if (fresh)
            for (const TestEdit::Format &f : choices)
                filters
                    << QStringLiteral("Файлы вопросов, %1 (*.txt)").arg(TestEdit::formatName(f));
        else
            filters << QStringLiteral("Файлы вопросов (*.txt)");
        QString chosen = filters.value(qMax(0, int(choices.indexOf(format))));
        const QString name = QFileDialog::getSaveFileName(
            this, draft ? QStringLiteral("Сохранить черновик") : QStringLiteral("Сохранить тест"),
            doc.path.isEmpty() ? QDir::homePath() + QStringLiteral("/QWST.txt") : doc.path,
            filters.join(QStringLiteral(";;")), &chosen);
        if (fresh && !name.isEmpty() && filters.contains(chosen))
            setNewFormat(choices[int(filters.indexOf(chosen))]);
        return name;
    };
    undo = new QUndoStack(this);
    refreshTimer = new QTimer(this);
    refreshTimer->setSingleShot(true);
    refreshTimer->setInterval(300);
    connect(refreshTimer, &QTimer::timeout, this, &EditorWindow::refreshNow);
    connect(undo, &QUndoStack::cleanChanged, this, &EditorWindow::updateTitle);
    connect(undo, &QUndoStack::indexChanged, this, &EditorWindow::followImports);
    build();
}

EditorWindow::~EditorWindow()
{
    // The undo stack and the fields say they changed as they go; nobody here listens any more.
    loading = true;
    refreshTimer->stop();
    disconnect(undo, nullptr, this, nullptr);
    delete undo;
    delete centralWidget();
}

void EditorWindow::build()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    auto *top = new QGroupBox(QStringLiteral("Правила теста"), central);
    buildRules(top);
    outer->addWidget(top);
    fileState = new QLabel(central);
    fileState->setTextFormat(Qt::PlainText);
    fileState->setWordWrap(true);
    outer->addWidget(fileState);

    auto *row = new QHBoxLayout;
    outer->addLayout(row, 1);

    auto *left = new QVBoxLayout;
    auto *listLabel = new QLabel(QStringLiteral("&Список вопросов"), central);
    list = new QListWidget(central);
    list->setAccessibleName(QStringLiteral("Вопросы"));
    list->setAccessibleDescription(
        QStringLiteral("Alt+стрелка вверх и вниз переставляют вопрос, Insert добавляет, "
                       "Delete удаляет"));
    listLabel->setBuddy(list);
    list->setMinimumWidth(260);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    left->addWidget(listLabel);
    left->addWidget(list, 1);
    auto *buttons = new QGridLayout;
    const auto button = [&](const QString &caption, const QString &name, int r, int c) {
        auto *b = new QPushButton(caption, central);
        b->setAccessibleName(name);
        buttons->addWidget(b, r, c);
        return b;
    };
    addButton = button(QStringLiteral("Добавить"), QStringLiteral("Добавить вопрос"), 0, 0);
    duplicateButton =
        button(QStringLiteral("Дублировать"), QStringLiteral("Дублировать вопрос"), 0, 1);
    removeButton = button(QStringLiteral("Удалить"), QStringLiteral("Удалить вопрос"), 1, 0);
    upButton = button(QStringLiteral("Выше"), QStringLiteral("Переставить вопрос выше"), 2, 0);
    downButton = button(QStringLiteral("Ниже"), QStringLiteral("Переставить вопрос ниже"), 2, 1);
    left->addLayout(buttons);
    row->addLayout(left);

    auto *middle = new QWidget(central);
    buildFields(middle);
    row->addWidget(middle, 1);

    auto *right = new QVBoxLayout;
    auto *previewLabel = new QLabel(QStringLiteral("Так вопрос увидит ученик"), central);
    right->addWidget(previewLabel);
    // The pupil's screen, or in its place why it cannot be shown: one place of one size.
    previewStack = new QStackedWidget(central);
    form = new TForm1(previewStack);
    // The run's form is a window of its own; here it is a part of the editor's.
    form->setWindowFlags(Qt::Widget);
    form->Timer1->stop();
    form->setAccessibleName(QStringLiteral("Вид у ученика"));
    // A picture of the pupil's screen: nothing in it takes the keyboard or the mouse.
    form->setAttribute(Qt::WA_TransparentForMouseEvents);
    form->setFocusPolicy(Qt::NoFocus);
    for (QWidget *w : form->findChildren<QWidget *>())
        w->setFocusPolicy(Qt::NoFocus);
    previewNote = new QLabel(previewStack);
    previewNote->setTextFormat(Qt::PlainText);
    previewNote->setWordWrap(true);
    previewNote->setAlignment(Qt::AlignCenter);
    previewNote->setFrameShape(QFrame::Box);
    previewNote->setMargin(24);
    previewStack->addWidget(form);
    previewStack->addWidget(previewNote);
    previewStack->setFixedSize(form->size());
    right->addWidget(previewStack);
    // What the pupil's screen does not show: what the question is worth and how it counts.
    worthNote = new QLabel(central);
    worthNote->setTextFormat(Qt::PlainText);
    worthNote->setWordWrap(true);
    right->addWidget(worthNote);
    auto *problemsLabel = new QLabel(QStringLiteral("&Проверка"), central);
    problems = new QListWidget(central);
    problems->setAccessibleName(QStringLiteral("Проверка: ошибки и предупреждения"));
    problems->setAccessibleDescription(QStringLiteral("Enter открывает вопрос с ошибкой"));
    problems->setWordWrap(true);
    problemsLabel->setBuddy(problems);
    right->addWidget(problemsLabel);
    right->addWidget(problems, 1);
    row->addLayout(right);
    setCentralWidget(central);
    resize(1460, 880);

    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!loading)
            select(row);
    });
    // A question dragged to another place in the list moves in the test.
    connect(list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int, const QModelIndex &, int row) {
                if (loading)
                    return;
                const int to = row > start ? row - 1 : row;
                QTimer::singleShot(0, this, [this, start, to] {
                    if (start == to)
                        return;
                    change(
                        NoMerge,
                        [start, to](Model::Document &d) { TestEdit::moveBlock(d, start, to); },
                        [start, to](std::vector<quint64> &n) { moveId(n, start, to); });
                    select(to);
                });
            });
    connect(addButton, &QPushButton::clicked, this, &EditorWindow::addQuestion);
    connect(duplicateButton, &QPushButton::clicked, this, &EditorWindow::duplicateQuestion);
    connect(removeButton, &QPushButton::clicked, this, &EditorWindow::removeQuestion);
    connect(upButton, &QPushButton::clicked, this, [this] { moveQuestion(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveQuestion(1); });
    // Each row keeps the index of its message; the «no errors» row has none.
    const auto follow = [this](QListWidgetItem *item) {
        bool ok = false;
        const int k = item->data(Qt::UserRole).toInt(&ok);
        if (ok && k >= 0 && k < shown.size())
            goTo(shown[k]);
    };
    connect(problems, &QListWidget::itemActivated, this, follow);
    connect(problems, &QListWidget::itemClicked, this, follow);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&Файл"));
    const auto action = [this](QMenu *menu, const QString &caption, QKeySequence keys, auto slot) {
        QAction *a = menu->addAction(caption);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(file, QStringLiteral("&Новый тест"), QKeySequence::New, [this] {
        if (confirmClose())
            newTest();
    });
    action(file, QStringLiteral("&Открыть…"), QKeySequence::Open, [this] {
        if (!confirmClose())
            return;
        const QString name = QFileDialog::getOpenFileName(
            this, QStringLiteral("Открыть тест"), QFileInfo(doc.path).absolutePath(),
            QStringLiteral("Файлы вопросов (*.txt);;Все файлы (*)"));
        if (!name.isEmpty())
            open(name);
    });
    action(file, QStringLiteral("&Импорт банка…"), QKeySequence(Qt::CTRL | Qt::Key_I),
           [this] { importBank(); });
    action(file, QStringLiteral("&Сохранить"), QKeySequence::Save, [this] { save(); });
    // Not QKeySequence::SaveAs, which Windows and a bare X session leave without keys.
    action(file, QStringLiteral("Сохранить &как…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
           [this] { saveAs(); });
    action(file, QStringLiteral("Сохранить &черновик…"), QKeySequence(), [this] { saveDraft(); });
    file->addSeparator();
    action(file, QStringLiteral("&Выход"), QKeySequence::Quit, [this] { close(); });
    QMenu *edit = menuBar()->addMenu(QStringLiteral("Пр&авка"));
    QAction *undoAction = undo->createUndoAction(this, QStringLiteral("&Отменить"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction *redoAction = undo->createRedoAction(this, QStringLiteral("&Повторить"));
    redoAction->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undoAction);
    edit->addAction(redoAction);
    QMenu *question = menuBar()->addMenu(QStringLiteral("&Вопрос"));
    action(question, QStringLiteral("&Добавить"), QKeySequence(Qt::CTRL | Qt::Key_Return),
           [this] { addQuestion(); });
    action(question, QStringLiteral("Д&ублировать"), QKeySequence(Qt::CTRL | Qt::Key_D),
           [this] { duplicateQuestion(); });
    action(question, QStringLiteral("&Удалить"), QKeySequence(), [this] { removeQuestion(); });
    action(question, QStringLiteral("&Выше"), QKeySequence(Qt::ALT | Qt::Key_Up),
           [this] { moveQuestion(-1); });
    action(question, QStringLiteral("&Ниже"), QKeySequence(Qt::ALT | Qt::Key_Down),
           [this] { moveQuestion(1); });
    action(question, QStringLiteral("&Рисунок…"), QKeySequence(), [this] { choosePicture(); });
    // Insert and Delete on the list itself, where they cannot take a field's keys.
    auto *insertKey = new QAction(list);
    insertKey->setShortcut(Qt::Key_Insert);
    insertKey->setShortcutContext(Qt::WidgetShortcut);
    connect(insertKey, &QAction::triggered, this, &EditorWindow::addQuestion);
    list->addAction(insertKey);
    auto *deleteKey = new QAction(list);
    deleteKey->setShortcut(Qt::Key_Delete);
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteKey, &QAction::triggered, this, &EditorWindow::removeQuestion);
    list->addAction(deleteKey);
    list->installEventFilter(this);

    // The run's own mark of the focused button and box: Fusion's faint one is easy to miss.
    auto *focusMark = new FocusMarkStyle(this);
    for (QAbstractButton *b : central->findChildren<QAbstractButton *>())
        if (!form->isAncestorOf(b))
            b->setStyle(focusMark);
}

void EditorWindow::buildRules(QWidget *top)
{
    auto *row = new QHBoxLayout(top);
    const auto labelled = [&](const QString &caption, QWidget *w, const QString &name) {
        auto *l = new QLabel(caption, top);
        l->setBuddy(w);
        w->setAccessibleName(name);
        row->addWidget(l);
        row->addWidget(w);
    };
    timeMode = new QComboBox(top);
    timeMode->addItems({QStringLiteral("20 с на вопрос, как всегда"),
                        QStringLiteral("на весь тест"), QStringLiteral("на каждый вопрос")});
    labelled(QStringLiteral("Вр&емя:"), timeMode, QStringLiteral("Время"));
    timeSeconds = new QSpinBox(top);
    timeSeconds->setRange(1, 24 * 3600);
    timeSeconds->setSuffix(QStringLiteral(" с"));
    timeSeconds->setAccessibleName(QStringLiteral("Время в секундах"));
    row->addWidget(timeSeconds);
    scoring = new QComboBox(top);
    for (const Rules::Scoring s :
         {Rules::Scoring::PerVariant, Rules::Scoring::PerQuestion, Rules::Scoring::Deduction})
        scoring->addItem(Rules::scoringWord(s), int(s));
    labelled(QStringLiteral("&Оценивание:"), scoring, QStringLiteral("Оценивание"));
    grade3 = new QSpinBox(top);
    grade4 = new QSpinBox(top);
    grade5 = new QSpinBox(top);
    int g = 3;
    for (QSpinBox *s : {grade3, grade4, grade5}) {
        s->setRange(0, 100);
        s->setSuffix(QStringLiteral(" %"));
        labelled(QStringLiteral("«%1» выше").arg(g), s,
                 QStringLiteral("Оценка %1 выше, процентов").arg(g));
        ++g;
    }
    timeout = new QCheckBox(QStringLiteral("Засчитывать вопрос, когда время вышло"), top);
    timeout->setAccessibleName(timeout->text());
    row->addWidget(timeout);
    row->addStretch();

    const auto time = [this] {
        if (loading)
            return;
        Rules::Time t;
        t.per = timeMode->currentIndex() == 1   ? Rules::Time::Per::Test
                : timeMode->currentIndex() == 2 ? Rules::Time::Per::Question
                                                : Rules::Time::Per::Default;
        t.seconds = t.per == Rules::Time::Per::Default ? 0 : timeSeconds->value();
        timeSeconds->setEnabled(t.per != Rules::Time::Per::Default);
        change(NoMerge, [t](Model::Document &d) { TestEdit::setTime(d, t); });
    };
    connect(timeMode, &QComboBox::currentIndexChanged, this, time);
    connect(timeSeconds, &QSpinBox::valueChanged, this, time);
    connect(scoring, &QComboBox::currentIndexChanged, this, [this] {
        if (loading)
            return;
        const auto s = Rules::Scoring(scoring->currentData().toInt());
        change(NoMerge, [s](Model::Document &d) { TestEdit::setScoring(d, s); });
    });
    for (QSpinBox *s : {grade3, grade4, grade5})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (loading)
                return;
            const Rules::Scale scale{grade3->value(), grade4->value(), grade5->value()};
            change(NoMerge, [scale](Model::Document &d) { TestEdit::setGrades(d, scale); });
        });
    connect(timeout, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading)
            change(NoMerge, [on](Model::Document &d) { TestEdit::setScoreAtTimeout(d, on); });
    });
}

void EditorWindow::buildFields(QWidget *middle)
{
    auto *layout = new QVBoxLayout(middle);
    auto *textLabel = new QLabel(
        QStringLiteral("&Текст вопроса: строка поля — строка на экране ученика (видны первые "
                       "восемь); код — между строками ~~~"),
        middle);
    textLabel->setWordWrap(true);
    text = new QPlainTextEdit(middle);
    text->setAccessibleName(QStringLiteral("Текст вопроса"));
    text->setTabChangesFocus(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    new CodeLines(text->document());
    textLabel->setBuddy(text);
    layout->addWidget(textLabel);
    layout->addWidget(text, 1);

    auto *pictureRow = new QHBoxLayout;
    auto *pictureLabel = new QLabel(QStringLiteral("Рисунок:"), middle);
    picture = new QLineEdit(middle);
    picture->setReadOnly(true);
    picture->setPlaceholderText(QStringLiteral("нет"));
    picture->setAccessibleName(QStringLiteral("Рисунок"));
    pictureLabel->setBuddy(picture);
    pictureButton = new QPushButton(QStringLiteral("Выбрать &рисунок…"), middle);
    pictureButton->setAccessibleName(QStringLiteral("Выбрать рисунок"));
    noPictureButton = new QPushButton(QStringLiteral("Убрать рисунок"), middle);
    noPictureButton->setAccessibleName(QStringLiteral("Убрать рисунок"));
    pictureRow->addWidget(pictureLabel);
    pictureRow->addWidget(picture, 1);
    pictureRow->addWidget(pictureButton);
    pictureRow->addWidget(noPictureButton);
    layout->addLayout(pictureRow);

    auto *kindRow = new QHBoxLayout;
    auto *kindLabel = new QLabel(QStringLiteral("Ви&д вопроса:"), middle);
    kind = new QComboBox(middle);
    kind->addItems({QStringLiteral("несколько ответов"), QStringLiteral("один ответ"),
                    QStringLiteral("ввод ответа")});
    kind->setAccessibleName(QStringLiteral("Вид вопроса"));
    kindLabel->setBuddy(kind);
    auto *worthLabel = new QLabel(QStringLiteral("Ба&ллы:"), middle);
    worth = new QSpinBox(middle);
    worth->setRange(1, QuestionGrammar::MaxWorth);
    worth->setValue(QuestionGrammar::DefaultWorth);
    worth->setAccessibleName(QStringLiteral("Баллы за вопрос"));
    worth->setToolTip(QStringLiteral("От 1 до %1; %2 — как у вопроса без строки «Баллы:»")
                          .arg(QuestionGrammar::MaxWorth)
                          .arg(QuestionGrammar::DefaultWorth));
    worthLabel->setBuddy(worth);
    kindRow->addWidget(kindLabel);
    kindRow->addWidget(kind, 1);
    kindRow->addWidget(worthLabel);
    kindRow->addWidget(worth);
    layout->addLayout(kindRow);

    variantsBox = new QGroupBox(middle);
    auto *grid = new QGridLayout(variantsBox);
    for (int k = 0; k < VariantRows; ++k) {
        right << new QCheckBox(QStringLiteral("верный &%1").arg(k + 1), variantsBox);
        variant << new QLineEdit(variantsBox);
        right[k]->setAccessibleName(QStringLiteral("Вариант %1 верный").arg(k + 1));
        variant[k]->setAccessibleName(QStringLiteral("Вариант %1").arg(k + 1));
        grid->addWidget(right[k], k, 0);
        grid->addWidget(variant[k], k, 1);
        connect(right[k], &QCheckBox::toggled, this, [this, k](bool on) {
            if (loading)
                return;
            // One answer: a click makes its variant the right one, as a radio button does.
            const bool single = selected >= 0 && doc.blocks[size_t(selected)].single;
            change(NoMerge, [this, k, on, single](Model::Document &d) {
                if (single)
                    for (int o = 0; o < int(d.blocks[size_t(selected)].variants.size()); ++o)
                        if (o != k)
                            TestEdit::setVariantRight(d, selected, o, false);
                TestEdit::setVariantRight(d, selected, k, single || on);
            });
            if (single)
                fillFields();
        });
        connect(variant[k], &QLineEdit::textEdited, this, [this, k](const QString &typed) {
            const QString t = TestEdit::oneLine(typed);
            // The field shows what the file will hold.
            if (t != typed) {
                const int at = variant[k]->cursorPosition();
                variant[k]->setText(t);
                variant[k]->setCursorPosition(at);
            }
            change(VariantId + k, [this, k, t](Model::Document &d) {
                TestEdit::setVariantText(d, selected, k, t);
            });
        });
    }
    auto *variantButtons = new QHBoxLayout;
    addVariantButton = new QPushButton(QStringLiteral("Добавить вариант"), variantsBox);
    addVariantButton->setAccessibleName(QStringLiteral("Добавить вариант"));
    removeVariantButton = new QPushButton(QStringLiteral("Убрать последний"), variantsBox);
    removeVariantButton->setAccessibleName(QStringLiteral("Убрать последний вариант"));
    variantButtons->addWidget(addVariantButton);
    variantButtons->addWidget(removeVariantButton);
    variantButtons->addStretch(1);
    grid->addLayout(variantButtons, VariantRows, 0, 1, 2);
    layout->addWidget(variantsBox);
    connect(addVariantButton, &QPushButton::clicked, this, [this] {
        if (selected < 0)
            return;
        const int at = int(doc.blocks[size_t(selected)].variants.size());
        change(NoMerge, [this](Model::Document &d) { TestEdit::addVariant(d, selected); });
        fillFields();
        if (at < VariantRows)
            variant[at]->setFocus();
    });
    connect(removeVariantButton, &QPushButton::clicked, this, [this] {
        if (selected < 0)
            return;
        const int last = qMin(int(doc.blocks[size_t(selected)].variants.size()), VariantRows) - 1;
        change(NoMerge,
               [this, last](Model::Document &d) { TestEdit::removeVariant(d, selected, last); });
        fillFields();
    });

    answersBox = new QGroupBox(QStringLiteral("Принимаемые ответы"), middle);
    auto *answersLayout = new QVBoxLayout(answersBox);
    auto *answersLabel =
        new QLabel(QStringLiteral("По од&ному в строке; регистр и лишние пробелы не важны, числа "
                                  "сравниваются по значению"),
                   answersBox);
    answersLabel->setWordWrap(true);
    answers = new QPlainTextEdit(answersBox);
    answers->setAccessibleName(QStringLiteral("Принимаемые ответы"));
    answers->setTabChangesFocus(true);
    answersLabel->setBuddy(answers);
    answersLayout->addWidget(answersLabel);
    answersLayout->addWidget(answers);
    layout->addWidget(answersBox);

    connect(text, &QPlainTextEdit::textChanged, this, [this] {
        if (loading)
            return;
        const QStringList lines = fieldLines(text);
        change(TextId,
               [this, lines](Model::Document &d) { TestEdit::setText(d, selected, lines); });
        // «Выбор: один» or «Баллы: 8» typed: the controls show what the file now says.
        fillKinds();
    });
    connect(answers, &QPlainTextEdit::textChanged, this, [this] {
        if (loading)
            return;
        const QStringList forms = fieldLines(answers);
        change(AnswersId,
               [this, forms](Model::Document &d) { TestEdit::setAnswers(d, selected, forms); });
    });
    connect(kind, &QComboBox::currentIndexChanged, this, [this](int k) {
        if (loading)
            return;
        change(NoMerge, [this, k](Model::Document &d) {
            TestEdit::setKind(d, selected,
                              k == TypedItem ? Model::Kind::Typed : Model::Kind::Ticked);
            TestEdit::setSingle(d, selected, k == OneItem);
        });
        fillFields();
        // Several «+» for one answer: the run would stop there, the check says so at once.
        if (k == OneItem)
            refreshNow();
    });
    connect(worth, &QSpinBox::valueChanged, this, [this](int points) {
        if (loading)
            return;
        change(WorthId,
               [this, points](Model::Document &d) { TestEdit::setWorth(d, selected, points); });
    });
    connect(pictureButton, &QPushButton::clicked, this, &EditorWindow::choosePicture);
    connect(noPictureButton, &QPushButton::clicked, this, [this] {
        change(NoMerge,
               [this](Model::Document &d) { TestEdit::setPicture(d, selected, QString()); });
        fillFields();
    });
}

void EditorWindow::newTest(const QString &path)
{
    doc = TestEdit::newTest();
    doc.path = path;
    fresh = true;
    format = TestEdit::Format();
    newIds();
    truncated = false;
    // Before the stack's steps go: an import's pictures stay with the test as it is now.
    imports.clear();
    undo->clear();
    selected = 0;
    fillRules();
    fillList();
    fillFields();
    updateTitle();
    refreshNow();
}

bool EditorWindow::open(const QString &path)
{
    Model::Document read = Model::read(path);
    if (read.error && read.error.line == 0) {
        Tell(QStringLiteral("Файл %1 не открыть: %2")
                 .arg(QDir::toNativeSeparators(path), read.error.text));
        return false;
    }
    doc = std::move(read);
    fresh = false;
    newIds();
    truncated = !doc.ok();
    imports.clear();
    undo->clear();
    selected = doc.blocks.empty() ? -1 : 0;
    fillRules();
    fillList();
    fillFields();
    updateTitle();
    refreshNow();
    return true;
}

void EditorWindow::change(int mergeId, const std::function<void(Model::Document &)> &edit,
                          const std::function<void(std::vector<quint64> &)> &reorder)
{
    if (loading)
        return;
    Model::Document before = doc;
    edit(doc);
    if (Model::write(before) == Model::write(doc))
        return;
    std::vector<quint64> beforeIds = ids;
    if (reorder)
        reorder(ids);
    // A change that added or took blocks without saying which: the numbers still one a block.
    while (ids.size() < doc.blocks.size())
        ids.push_back(nextId++);
    ids.resize(doc.blocks.size());
    undo->push(new DocumentChange(this, std::move(before), doc, std::move(beforeIds), ids, selected,
                                  mergeId));
    // The list is filled again after a question went; until then its rows are the old ones.
    if (selected >= 0 && selected < list->count() && selected < int(doc.blocks.size()))
        list->item(selected)->setText(questionTitle(selected));
    scheduleRefresh();
}

void EditorWindow::restore(const Model::Document &to, const std::vector<quint64> &toIds, int block)
{
    doc = to;
    ids = toIds;
    // The encoding chosen at the first save holds for every state the stack keeps.
    if (fresh)
        TestEdit::setFormat(doc, format);
    selected = doc.blocks.empty() ? -1 : qBound(0, block, int(doc.blocks.size()) - 1);
    fillRules();
    fillList();
    fillFields();
    scheduleRefresh();
}

QString EditorWindow::questionTitle(int block) const
{
    const Model::Block &b = doc.blocks[size_t(block)];
    QString first;
    for (const QString &l : b.shownText())
        if (!l.trimmed().isEmpty()) {
            first = l.trimmed();
            break;
        }
    if (first.size() > 60)
        first = first.left(60) + QStringLiteral("…");
    return QStringLiteral("%1. %2").arg(block + 1).arg(first);
}

void EditorWindow::fillList()
{
    loading = true;
    list->clear();
    for (int i = 0; i < int(doc.blocks.size()); ++i)
        list->addItem(questionTitle(i));
    list->setCurrentRow(selected);
    loading = false;
    const bool any = selected >= 0;
    duplicateButton->setEnabled(any);
    removeButton->setEnabled(any);
    upButton->setEnabled(selected > 0);
    downButton->setEnabled(any && selected + 1 < int(doc.blocks.size()));
}

void EditorWindow::fillRules()
{
    loading = true;
    const Rules::Head head = TestEdit::rulesOf(doc);
    timeMode->setCurrentIndex(head.set.time.per == Rules::Time::Per::Test       ? 1
                              : head.set.time.per == Rules::Time::Per::Question ? 2
                                                                                : 0);
    timeSeconds->setValue(head.set.time.per == Rules::Time::Per::Default
                              ? 20
                              : int(qBound(qint64(1), head.set.time.seconds, qint64(24 * 3600))));
    timeSeconds->setEnabled(head.set.time.per != Rules::Time::Per::Default);
    scoring->setCurrentIndex(scoring->findData(int(head.set.scoring)));
    grade3->setValue(head.set.grades.three);
    grade4->setValue(head.set.grades.four);
    grade5->setValue(head.set.grades.five);
    timeout->setChecked(head.set.scoreAtTimeout);
    loading = false;
}

void EditorWindow::fillFields()
{
    loading = true;
    const Model::Block *b = selected >= 0 ? &doc.blocks[size_t(selected)] : nullptr;
    for (QWidget *w : std::initializer_list<QWidget *>{text, kind, worth, picture, pictureButton,
                                                       noPictureButton, variantsBox, answersBox})
        w->setEnabled(b);
    const QString shownText = b ? linesOf(TestEdit::textLines(*b)) : QString();
    if (text->toPlainText() != shownText)
        text->setPlainText(shownText);
    picture->setText(b ? b->pictureName : QString());
    noPictureButton->setEnabled(b && b->picture >= 0);
    const bool typed = b && b->kind == Model::Kind::Typed;
    variantsBox->setVisible(!typed);
    answersBox->setVisible(typed);
    for (int k = 0; k < int(variant.size()); ++k) {
        const bool has = b && k < int(b->variants.size());
        right[k]->setChecked(has && b->variants[size_t(k)].keyed());
        if (variant[k]->text() != (has ? b->variants[size_t(k)].text.text : QString()))
            variant[k]->setText(has ? b->variants[size_t(k)].text.text : QString());
        // A variant comes after the ones before it.
        const bool reachable = b && k <= int(b->variants.size());
        right[k]->setEnabled(reachable);
        variant[k]->setEnabled(reachable);
    }
    QStringList forms;
    if (b)
        for (const Model::Line &a : b->answers)
            forms << QuestionGrammar::typedAnswer(a.text).value_or(a.text);
    if (answers->toPlainText() != linesOf(forms))
        answers->setPlainText(linesOf(forms));
    loading = false;
    fillKinds();
    markFields();
}

void EditorWindow::fillKinds()
{
    const bool was = loading;
    loading = true;
    const Model::Block *b = selected >= 0 ? &doc.blocks[size_t(selected)] : nullptr;
    kind->setCurrentIndex(kindItem(b));
    worth->setValue(b ? b->worth : QuestionGrammar::DefaultWorth);
    const bool single = b && b->single;
    for (int k = 0; k < int(right.size()); ++k) {
        if (right[k]->property(FocusMarkStyle::RadioLook).toBool() != single) {
            right[k]->setProperty(FocusMarkStyle::RadioLook, single);
            right[k]->update();
        }
        right[k]->setAccessibleDescription(single ? QStringLiteral("Верный вариант один")
                                                  : QString());
    }
    variantsBox->setTitle(single ? QStringLiteral("Варианты ответа (отметьте верный)")
                                 : QStringLiteral("Варианты ответа (отметьте верные)"));
    const int count = b ? int(b->variants.size()) : 0;
    addVariantButton->setEnabled(b && count < VariantRows);
    removeVariantButton->setEnabled(b && count > TestEdit::MinVariants);
    loading = was;
}

void EditorWindow::select(int block)
{
    if (block < -1 || block >= int(doc.blocks.size()))
        return;
    selected = block;
    fillList();
    fillFields();
    scheduleRefresh();
}

void EditorWindow::addQuestion()
{
    const int at = selected + 1;
    const quint64 id = nextId++;
    change(
        NoMerge, [at](Model::Document &d) { TestEdit::insertBlock(d, at, TestEdit::newBlock(d)); },
        [at, id](std::vector<quint64> &n) {
            n.insert(n.begin() + qBound(0, at, int(n.size())), id);
        });
    select(at);
    text->setFocus();
    text->selectAll();
}

void EditorWindow::duplicateQuestion()
{
    if (selected < 0)
        return;
    const int from = selected;
    const quint64 id = nextId++;
    change(
        NoMerge,
        [from](Model::Document &d) {
            Model::Block copy = d.blocks[size_t(from)];
            TestEdit::insertBlock(d, from + 1, std::move(copy));
        },
        [from, id](std::vector<quint64> &n) { n.insert(n.begin() + from + 1, id); });
    select(from + 1);
}

void EditorWindow::removeQuestion()
{
    if (selected < 0)
        return;
    const int from = selected;
    change(
        NoMerge, [from](Model::Document &d) { TestEdit::removeBlock(d, from); },
        [from](std::vector<quint64> &n) { n.erase(n.begin() + from); });
    select(qMin(from, int(doc.blocks.size()) - 1));
}

void EditorWindow::moveQuestion(int by)
{
    const int from = selected, to = selected + by;
    if (from < 0 || to < 0 || to >= int(doc.blocks.size()))
        return;
    change(
        NoMerge, [from, to](Model::Document &d) { TestEdit::moveBlock(d, from, to); },
        [from, to](std::vector<quint64> &n) { moveId(n, from, to); });
    select(to);
    list->setFocus();
}

void EditorWindow::choosePicture()
{
    if (selected < 0)
        return;
    if (doc.path.isEmpty()) {
        Tell(QStringLiteral("Сначала сохраните тест: рисунок кладётся в папку теста, рядом с "
                            "файлом вопросов."));
        return;
    }
    const QString chosen = ChoosePicture();
    if (chosen.isEmpty())
        return;
    const QDir folder = QFileInfo(doc.path).absoluteDir();
    const QFileInfo source(chosen);
    QString name;
    bool copied = false;
    const QString inside = folder.relativeFilePath(source.canonicalFilePath());
    if (!source.canonicalFilePath().isEmpty() &&
        QFileInfo(folder.canonicalPath() + QLatin1Char('/') + inside).canonicalFilePath() ==
            source.canonicalFilePath() &&
        PictureFile::nameProblem(inside).isEmpty()) {
        name = inside;
    } else {
        // Beside the test, under a name no other file has. A name a picture line cannot give
        // as it is (blanks at its ends, a colon, a backslash, an invisible character) is
        // made plain, as the import makes a bank's.
        name = source.fileName();
        if (!PictureFile::nameProblem(name).isEmpty() || name != name.trimmed())
            name = PictureFile::plainName(
                name, source.suffix().remove(QRegularExpression(QStringLiteral("[^\\w]"))));
        const QFileInfo plain(name);
        const QString base = plain.completeBaseName(), suffix = plain.suffix();
        for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n)
            name = suffix.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(n)
                                    : QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(suffix);
        if (!PictureFile::nameProblem(name).isEmpty() ||
            !QFile::copy(chosen, folder.filePath(name))) {
            Tell(QStringLiteral("Рисунок не скопировать в папку теста %1.")
                     .arg(QDir::toNativeSeparators(folder.path())));
            return;
        }
        copied = true;
    }
    const PictureFile::Read read = PictureFile::read(doc.path, name);
    const PictureImage::Decoded shown =
        read ? PictureImage::decode(read.bytes, PictureImage::QuestionBox.size())
             : PictureImage::Decoded();
    if (!read || !shown) {
        if (copied)
            QFile::remove(folder.filePath(name));
        Tell(QStringLiteral("Этот рисунок ученик не увидит: %1.")
                 .arg(!read ? read.error : shown.error));
        return;
    }
    change(NoMerge, [this, name](Model::Document &d) { TestEdit::setPicture(d, selected, name); });
    fillFields();
}

bool EditorWindow::importBank()
{
    const QString path = ChooseBank();
    if (path.isEmpty())
        return false;
    const QString name = QFileInfo(path).fileName();
    Exchange::Imported in = Exchange::importBank(path, doc.path);
    // The pictures need the test's folder: the teacher names the test first, or goes on
    // without those questions, each named among the notes.
    if (in.wantsFolder && doc.path.isEmpty()) {
        Tell(QStringLiteral("В банке %1 есть рисунки, а рисунок лежит в папке теста, рядом с "
                            "файлом вопросов. Сначала сохраните тест: без этого вопросы с "
                            "рисунками не будут перенесены.")
                 .arg(name));
        if (saveAs())
            in = Exchange::importBank(path, doc.path);
    }
    const auto listed = [&] {
        QStringList out;
        for (const Exchange::Note &n : std::as_const(in.notes)) {
            if (out.size() == 12) {
                out << QStringLiteral("…и ещё %1").arg(in.notes.size() - 12);
                break;
            }
            out << (n.line > 0 ? QStringLiteral("строка %1: %2").arg(n.line).arg(n.text) : n.text);
        }
        return out.join(QLatin1Char('\n'));
    };
    if (in.unreadable) {
        Tell(QStringLiteral("Банк %1 не импортирован, тест не изменён.\n\n%2").arg(name, listed()));
        return false;
    }
    if (in.blocks.empty()) {
        Tell(QStringLiteral("Из банка %1 не перенесён ни один вопрос, тест не изменён.\n\n%2")
                 .arg(name, listed()));
        return false;
    }
    const int at = selected >= 0 ? selected + 1 : int(doc.blocks.size());
    const int count = int(in.blocks.size());
    std::vector<Model::Block> blocks = std::move(in.blocks);
    std::vector<quint64> brought;
    for (int k = 0; k < count; ++k)
        brought.push_back(nextId++);
    const int before = undo->index();
    change(
        NoMerge,
        [&blocks, at](Model::Document &d) { TestEdit::insertBlocks(d, at, std::move(blocks)); },
        [&brought, at](std::vector<quint64> &n) {
            n.insert(n.begin() + qBound(0, at, int(n.size())), brought.begin(), brought.end());
        });
    const QDir folder = QFileInfo(doc.path).absoluteDir();
    if (undo->index() == before) {
        for (const QString &p : std::as_const(in.pictures))
            QFile::remove(folder.filePath(p));
        return false;
    }

    // Each note beside the question it concerns, or the nearest one when it was left out.
    Import step;
    step.index = undo->index() - 1;
    step.step = undo->command(step.index);
    step.brought = brought;
    step.left = int(std::count_if(in.notes.begin(), in.notes.end(), [](const auto &n) {
        return n.text.contains(QStringLiteral("не перенес"));
    }));
    step.folder = folder.path();
    for (const QString &p : std::as_const(in.pictures)) {
        QFile f(folder.filePath(p));
        step.pictures.append({p, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(), false});
    }
    Message summary;
    summary.bank = name;
    summary.question = brought.front();
    summary.warning = true;
    step.notes << summary;
    for (const Exchange::Note &n : std::as_const(in.notes)) {
        // Halfway between two, the one after: where the left-out question would have stood.
        int nearest = 0;
        for (int k = 1; k < in.lines.size(); ++k)
            if (qAbs(in.lines[k] - n.line) <= qAbs(in.lines[nearest] - n.line))
                nearest = k;
        Message m;
        m.bank = name;
        m.line = n.line;
        m.warning = true;
        m.text = n.text;
        m.question = brought[size_t(qBound(0, nearest, count - 1))];
        step.notes << m;
    }
    imports << step;
    select(at);
    refreshNow();
    return true;
}

QString EditorWindow::importSummary(const Import &i) const
{
    QList<int> now;
    for (const quint64 id : i.brought)
        if (const int b = blockOf(id); b >= 0)
            now << b + 1;
    std::sort(now.begin(), now.end());
    QString where;
    if (now.isEmpty())
        where = QStringLiteral("все удалены");
    else if (now.size() == 1)
        where = QStringLiteral("вопрос %1").arg(now.front());
    else if (now.back() - now.front() + 1 == now.size())
        where = QStringLiteral("вопросы %1–%2").arg(now.front()).arg(now.back());
    else {
        QStringList numbers;
        for (const int n : std::as_const(now))
            numbers << QString::number(n);
        where = QStringLiteral("вопросы ") + numbers.join(QStringLiteral(", "));
    }
    return QStringLiteral("перенесено вопросов: %1 (%2), не перенесено: %3")
        .arg(i.brought.size())
        .arg(where)
        .arg(i.left);
}

void EditorWindow::followImports()
{
    for (Import &i : imports) {
        if (i.gone)
            continue;
        const bool done =
            undo->index() > i.index && i.index < undo->count() && undo->command(i.index) == i.step;
        // Undone and another step made in its place: the step is gone for good.
        if (!done && (i.index >= undo->count() || undo->command(i.index) != i.step))
            i.gone = true;
        if (done == i.done)
            continue;
        i.done = done;
        const QDir folder(i.folder);
        if (!done) {
            // A picture another question names now, or the saved test does, stays; so does
            // one changed since it came.
            QSet<QString> named;
            for (const Model::Block &b : doc.blocks)
                if (b.picture >= 0)
                    named << b.pictureName;
            if (!doc.path.isEmpty() && QFileInfo(doc.path).absoluteDir() == folder)
                for (const Model::Block &b : Model::read(doc.path).blocks)
                    if (b.picture >= 0)
                        named << b.pictureName;
            for (Import::Picture &p : i.pictures) {
                QFile f(folder.filePath(p.name));
                if (named.contains(p.name) || !f.open(QIODevice::ReadOnly) ||
                    f.readAll() != p.bytes)
                    continue;
                f.close();
                p.removed = f.remove();
            }
        } else {
            QStringList taken;
            for (Import::Picture &p : i.pictures) {
                if (!p.removed)
                    continue;
                const QString to = folder.filePath(p.name);
                QFile f(to);
                // Never over a file that came there in the meantime.
                if (QFileInfo::exists(to) || !f.open(QIODevice::NewOnly) ||
                    f.write(p.bytes) != p.bytes.size()) {
                    taken << p.name;
                    continue;
                }
                p.removed = false;
            }
            if (!taken.isEmpty())
                Tell(QStringLiteral("Рисунки импорта не возвращены в папку теста %1: %2. Там "
                                    "уже есть файлы с этими именами, они не тронуты.")
                         .arg(folder.path(), taken.join(QStringLiteral(", "))));
        }
    }
}

quint64 EditorWindow::questionId(int block) const
{
    return block >= 0 && block < int(ids.size()) ? ids[size_t(block)] : 0;
}

int EditorWindow::blockOf(quint64 id) const
{
    if (id == 0)
        return -1;
    const auto at = std::find(ids.begin(), ids.end(), id);
    return at == ids.end() ? -1 : int(at - ids.begin());
}

void EditorWindow::newIds()
{
    ids.clear();
    for (size_t k = 0; k < doc.blocks.size(); ++k)
        ids.push_back(nextId++);
}

void EditorWindow::setNewFormat(const TestEdit::Format &chosen)
{
    format = chosen;
}

void EditorWindow::scheduleRefresh()
{
    refreshTimer->start();
}

void EditorWindow::refreshNow()
{
    refreshTimer->stop();
    // The test as it would be saved, in a folder of its own with the pictures it names.
    const QString name =
        doc.path.isEmpty() ? QStringLiteral("QWST.txt") : QFileInfo(doc.path).fileName();
    const QString copy = scratch.filePath(name);
    const auto writeCopy = [&](const QString &where, const Model::Document &d) {
        QDir().mkpath(QFileInfo(where).absolutePath());
        QFile f(where);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(Model::write(d));
        if (doc.path.isEmpty())
            return;
        for (const Model::Block &b : d.blocks) {
            if (b.picture < 0 || !PictureFile::nameProblem(b.pictureName).isEmpty())
                continue;
            const PictureFile::Read p = PictureFile::read(doc.path, b.pictureName);
            if (!p)
                continue;
            const QString to = QFileInfo(where).absoluteDir().filePath(b.pictureName);
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile out(to);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(p.bytes);
        }
    };
    writeCopy(copy, doc);
    report = checkQuestionFile(copy);
    shown.clear();
    for (const CheckProblem &p : report.problems)
        shown.append({p.line, TestEdit::placeOf(doc, p.line), p.warning, p.text, {}, 0});
    // Where the run stops that the check names for the file as a whole (one answer with two
    // «+»): the model's reading of the copy has its line, for the field that holds it.
    if (!report.runGoesThrough) {
        const Model::Error stop = Model::read(copy).error;
        const auto sameLine = [&](const Message &m) { return !m.warning && m.line == stop.line; };
        const auto whole = [&](const Message &m) {
            return !m.warning && m.line == 0 && m.text.contains(stop.text);
        };
        if (stop.line > 0 && std::none_of(shown.begin(), shown.end(), sameLine)) {
            const auto it = std::find_if(shown.begin(), shown.end(), whole);
            const Message m{stop.line, TestEdit::placeOf(doc, stop.line), false, stop.text, {}, 0};
            if (it != shown.end())
                *it = m;
            else
                shown.append(m);
        }
    }
    for (const TestEdit::Problem &p : TestEdit::fieldProblems(doc))
        shown.append({0, p.place, false, p.text, {}, 0});
    // The check words these for the terminal, already headed «Предупреждение:».
    static const QString heading = QStringLiteral("Предупреждение: ");
    for (QString g : report.guessWarnings())
        shown.append({0, {}, true, g.startsWith(heading) ? g.mid(heading.size()) : g, {}, 0});
    // Each about its question, wherever edits made before the next check move it.
    for (Message &m : shown)
        m.question = questionId(m.place.block);
    const bool clean = shown.isEmpty();
    // The notes name their questions as they stand now, whatever was added or moved since.
    for (const Import &i : std::as_const(imports)) {
        if (!i.done || i.gone)
            continue;
        for (int k = 0; k < i.notes.size(); ++k) {
            Message m = i.notes[k];
            m.place.block = blockOf(m.question);
            if (k == 0)
                m.text = importSummary(i);
            shown += m;
        }
    }
    problems->clear();
    if (clean)
        problems->addItem(QStringLiteral("Ошибок нет: тест проходится до оценки."));
    for (int k = 0; k < shown.size(); ++k) {
        const Message &m = shown[k];
        if (!m.bank.isEmpty()) {
            problems->addItem(
                QStringLiteral("Импорт из %1%2%3: %4")
                    .arg(m.bank, m.line > 0 ? QStringLiteral(", строка %1").arg(m.line) : QString(),
                         m.place.block >= 0 ? QStringLiteral(" → вопрос %1").arg(m.place.block + 1)
                         : m.question ? QStringLiteral(" → вопрос удалён")
                                      : QString(),
                         m.text));
            problems->item(problems->count() - 1)->setData(Qt::UserRole, k);
            continue;
        }
        QString where;
        if (m.place.block >= 0)
            where = QStringLiteral("вопрос %1").arg(m.place.block + 1);
        if (m.line > 0)
            where += (where.isEmpty() ? QString() : QStringLiteral(", ")) +
                     QStringLiteral("строка %1").arg(m.line);
        problems->addItem(
            QStringLiteral("%1%2%3: %4")
                .arg(m.warning ? QStringLiteral("Предупреждение") : QStringLiteral("Ошибка"),
                     where.isEmpty() ? QString() : QStringLiteral(", "), where, m.text));
        problems->item(problems->count() - 1)->setData(Qt::UserRole, k);
    }
    updateTitle();
    markFields();

    // The pupil's screen: the selected question alone, started as a run.
    previewError.clear();
    if (selected < 0) {
        previewError = QStringLiteral("В тесте нет вопросов.");
    } else {
        Model::Document one = doc;
        one.blocks = {doc.blocks[size_t(selected)]};
        one.tail.clear();
        const QString where = scratch.filePath(QStringLiteral("preview/") + name);
        writeCopy(where, one);
        const Model::Document check = Model::read(where);
        if (!check.ok()) {
            previewError = check.error.text;
        } else if (check.blocks.front().picture >= 0) {
            const PictureFile::Read p = PictureFile::read(where, check.blocks.front().pictureName);
            const PictureImage::Decoded d =
                PictureImage::decode(p.bytes, PictureImage::QuestionBox.size());
            if (!d)
                previewError = d.error;
        }
        if (previewError.isEmpty()) {
            // The run puts the focus on its first box; the teacher's stays where it was. The
            // window's own focus, not the application's: before the window is shown or while
            // it is inactive, the box would take the keyboard once it is, and keep it.
            const auto inPreview = [this](const QWidget *w) {
                return w && (w == form || form->isAncestorOf(w));
            };
            const QPointer<QWidget> had = focusWidget();
            form->QuestionFileName = where;
            form->Button4Click();
            form->Timer1->stop();
            if (inPreview(focusWidget()) || inPreview(QApplication::focusWidget())) {
                if (had && !inPreview(had))
                    had->setFocus();
                else
                    list->setFocus();
            }
        }
    }
    previewStack->setCurrentWidget(previewError.isEmpty() ? static_cast<QWidget *>(form)
                                                          : previewNote);
    previewNote->setText(
        previewError.isEmpty()
            ? QString()
            : QStringLiteral("Этот вопрос ученику не показать: %1").arg(previewError));
    const Model::Block *b = selected >= 0 ? &doc.blocks[size_t(selected)] : nullptr;
    QString worthText;
    if (b) {
        worthText = QStringLiteral("Вопрос стоит %1").arg(points(b->worth));
        if (b->kind == Model::Kind::Ticked && b->single)
            worthText += QStringLiteral(": все — за один отмеченный верный вариант, иначе 0.");
        else if (b->kind == Model::Kind::Typed)
            worthText += QStringLiteral(": все за принятый ответ, иначе 0.");
        else
            worthText += QStringLiteral("; как они делятся между вариантами, решает оценивание.");
    }
    worthNote->setText(worthText);
}

void EditorWindow::markFields()
{
    static const QString marked = QStringLiteral("border: 2px solid #b00000;");
    const auto mark = [&](QWidget *w, const QStringList &why) {
        w->setStyleSheet(why.isEmpty() ? QString() : marked);
        w->setToolTip(why.join(QLatin1Char('\n')));
        w->setAccessibleDescription(why.join(QLatin1Char('\n')));
    };
    QStringList onText, onPicture, onAnswers, onKind, onWorth;
    QList<QStringList> onVariant(variant.size());
    for (const Message &m : shown) {
        if (m.place.block != selected || m.warning)
            continue;
        switch (m.place.field) {
        case Field::Text:
        case Field::Hash:
        case Field::End: onText << m.text; break;
        case Field::Picture: onPicture << m.text; break;
        case Field::Answers: onAnswers << m.text; break;
        case Field::Kind: onKind << m.text; break;
        case Field::Worth: onWorth << m.text; break;
        case Field::Variant:
            if (m.place.variant >= 0 && m.place.variant < int(onVariant.size()))
                onVariant[m.place.variant] << m.text;
            else
                onKind << m.text;
            break;
        case Field::Rules:
        case Field::None: break;
        }
    }
    mark(text, onText);
    mark(picture, onPicture);
    mark(answers, onAnswers);
    mark(kind, onKind);
    mark(worth, onWorth);
    for (int k = 0; k < int(variant.size()); ++k)
        mark(variant[k], onVariant[k]);
}

void EditorWindow::goTo(const Message &m)
{
    const int block = m.question ? blockOf(m.question) : m.place.block;
    if (m.question && block < 0) {
        list->setFocus();
        return;
    }
    if (block >= 0)
        select(block);
    switch (m.place.field) {
    case Field::Text:
    case Field::Hash:
    case Field::End: text->setFocus(); break;
    case Field::Picture: pictureButton->setFocus(); break;
    case Field::Answers: answers->setFocus(); break;
    case Field::Kind: kind->setFocus(); break;
    case Field::Worth: worth->setFocus(); break;
    case Field::Variant:
        variant[qBound(0, m.place.variant, int(variant.size()) - 1)]->setFocus();
        break;
    case Field::Rules: timeMode->setFocus(); break;
    case Field::None: list->setFocus(); break;
    }
}

bool EditorWindow::runnable() const
{
    if (!report.runGoesThrough)
        return false;
    const std::vector<TestEdit::Problem> typed = TestEdit::fieldProblems(doc);
    return std::none_of(typed.begin(), typed.end(),
                        [](const TestEdit::Problem &p) { return p.lost; });
}

QString EditorWindow::refusal() const
{
    if (!report.runGoesThrough)
        return report.runError;
    for (const TestEdit::Problem &p : TestEdit::fieldProblems(doc))
        if (p.lost)
            return QStringLiteral("вопрос %1: %2").arg(p.place.block + 1).arg(p.text);
    return QString();
}

QString EditorWindow::previewProblem() const
{
    return previewError;
}

bool EditorWindow::writeTo(const QString &path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Model::write(doc)) < 0 || !f.commit()) {
        Tell(QStringLiteral("Файл %1 не записан: %2")
                 .arg(QDir::toNativeSeparators(path), f.errorString()));
        return false;
    }
    return true;
}

bool EditorWindow::save()
{
    if (doc.path.isEmpty())
        return saveAs();
    refreshNow();
    if (truncated) {
        Tell(QStringLiteral("Тест не сохранён: файл открыт с ошибкой (%1), и вопросы после неё "
                            "в редактор не попали; сохранение поверх файла их бы стёрло. "
                            "Сохраните прочитанное под другим именем (Файл → Сохранить как).")
                 .arg(doc.error.text));
        return false;
    }
    if (!runnable()) {
        Tell(QStringLiteral("Тест не сохранён: ученик не сможет его пройти.\n\n%1\n\nИсправьте "
                            "отмеченное или сохраните черновик под другим именем (Файл → "
                            "Сохранить черновик).")
                 .arg(refusal()));
        return false;
    }
    if (!writeTo(doc.path))
        return false;
    undo->setClean();
    updateTitle();
    return true;
}

bool EditorWindow::saveAs()
{
    const QString name = ChooseSaveName(false);
    if (name.isEmpty())
        return false;
    const TestEdit::Format was = TestEdit::formatOf(doc);
    if (fresh)
        TestEdit::setFormat(doc, format);
    refreshNow();
    if (!runnable()) {
        Tell(QStringLiteral("Тест не сохранён: ученик не сможет его пройти.\n\n%1\n\nИсправьте "
                            "отмеченное или сохраните черновик (Файл → Сохранить черновик).")
                 .arg(refusal()));
        if (fresh) {
            format = was;
            TestEdit::setFormat(doc, was);
            refreshNow();
        }
        return false;
    }
    const QString old = doc.path;
    doc.path = QFileInfo(name).absoluteFilePath();
    if (!writeTo(doc.path)) {
        doc.path = old;
        return false;
    }
    truncated = false;
    undo->setClean();
    updateTitle();
    refreshNow();
    return true;
}

bool EditorWindow::saveDraft()
{
    const QString name = ChooseSaveName(true);
    if (name.isEmpty())
        return false;
    if (fresh) {
        TestEdit::setFormat(doc, format);
        refreshNow();
    }
    if (!doc.path.isEmpty() &&
        QFileInfo(name).absoluteFilePath() == QFileInfo(doc.path).absoluteFilePath()) {
        Tell(QStringLiteral("Черновик сохраняется под другим именем, не поверх теста: иначе "
                            "ученик получил бы тест, который не пройти."));
        return false;
    }
    return writeTo(QFileInfo(name).absoluteFilePath());
}

void EditorWindow::updateTitle()
{
    const QString name =
        doc.path.isEmpty() ? QStringLiteral("Новый тест") : QFileInfo(doc.path).fileName();
    setWindowTitle(QStringLiteral("%1%2 — Ормивар: редактор тестов")
                       .arg(name, undo->isClean() ? QString() : QStringLiteral(" *")));
    QString state = report.runGoesThrough
                        ? QStringLiteral("Тест проходится до оценки: вопросов %1, кодировка %2.")
                              .arg(doc.blocks.size())
                              .arg(report.encoding)
                        : QStringLiteral("Ученик этот тест не пройдёт: %1").arg(report.runError);
    if (truncated)
        state += QStringLiteral(" Файл открыт с ошибкой: вопросы после неё не показаны, "
                                "сохранить можно только под другим именем.");
    fileState->setText(state);
}

bool EditorWindow::confirmClose()
{
    if (undo->isClean())
        return true;
    switch (AskUnsaved()) {
    case Unsaved::Save: return save();
    case Unsaved::Discard: return true;
    case Unsaved::Cancel: break;
    }
    return false;
}

bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::AltModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                moveQuestion(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    if (confirmClose())
        event->accept();
    else
        event->ignore();
}
