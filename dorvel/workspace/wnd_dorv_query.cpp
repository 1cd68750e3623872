// The SQL editor window.
#include "wnd_dorv_query.h"

#include "atomic_file.h"
#include "child_windows.h"
#include "line_number_margin.h"
#include "scintilla_result_sink.h"
#include "sql_history.h"
#include "sql_settings.h"
#include "workspace_host.h"

#include "find_replace_dialog.h"
#include "message_boxes.h"
#include "omni_bar.h"

#include "dm_dorv_main.h"
#include "sql_text.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dorvel::workspace {

namespace {

// The script editor: takes dropped files (the first one is loaded) instead of their names.
class ScriptEditor : public QsciScintilla {
public:
    using QsciScintilla::QsciScintilla;
    // Called with the local path of the first dropped URL; when it is empty, file drops are still
    // swallowed but nothing is loaded.
    std::function<void(const QString &)> FileDropped;

protected:
    // URL drags must be accepted here and in dragMoveEvent, or the drop never reaches dropEvent
    // and the base class would handle the URLs as text.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            QsciScintilla::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            QsciScintilla::dragMoveEvent(event);
    }
    // Only the first URL counts, and only if it is a local file; the event is accepted in every
    // URL case so the base class never inserts the URL text, while plain-text drops go to
    // QsciScintilla as usual.
    void dropEvent(QDropEvent *event) override
    {
        if (event->mimeData()->hasUrls()) {
            const QList<QUrl> urls = event->mimeData()->urls();
            if (!urls.isEmpty() && urls.first().isLocalFile() && FileDropped)
                FileDropped(urls.first().toLocalFile());
            event->acceptProposedAction();
            return;
        }
        QsciScintilla::dropEvent(event);
    }
};

// A lexer draws with its own style fonts, so this font is also given to both lexers and not only
// to the editors.
QFont monospaced()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

// Frees the keys that the window's own actions use from the editor's built-in commands, so
// the actions get them (Undo, Redo, Esc for Stop, ...).
void freeKeys(QsciScintilla *editor)
{
    // Each combination is turned into the combined int that QsciCommand::key() and alternateKey()
    // hold, so they can be compared directly.
    const QKeyCombination combinations[] = {
        Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace, Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
        Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::Key_Insert,   Qt::CTRL | Qt::Key_X,
        Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_A,        Qt::CTRL | Qt::Key_E,
        Qt::CTRL | Qt::Key_F, Qt::CTRL | Qt::Key_R,        QKeyCombination(Qt::Key_Escape)};
    QList<int> keys;
    for (const QKeyCombination combination : combinations)
        keys.append(combination.toCombined());
    QsciCommandSet *commands = editor->standardCommands();
    // A command can hold a key in either slot, so both are checked; a matching slot is set to 0
    // (no key), and other bindings of the same command stay.
    for (int key : keys) {
        for (QsciCommand *command : commands->commands()) {
            if (command->key() == key)
                command->setKey(0);
            if (command->alternateKey() == key)
                command->setAlternateKey(0);
        }
    }
}

// Shared by the script editor and the result buffer: margin 0 shows line numbers sized to the line
// count, and a custom context menu policy makes the widget emit customContextMenuRequested instead
// of showing its built-in menu.
void setupEditor(QsciScintilla *editor)
{
    editor->setUtf8(true);
    editor->setFont(monospaced());
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    ui::ShowLineNumbers(editor, true);
    ui::FitLineNumbersToLineCount(editor);
    editor->setMarginLineNumbers(0, true);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    freeKeys(editor);
}

// Bytes are decoded as local 8-bit, the same encoding SaveContent writes. When the file cannot be
// opened, *ok is false and the text is empty. ok must not be null.
QString readText(const QString &fileName, bool *ok)
{
    QFile file(fileName);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace

Twnd_dorv_Query::Twnd_dorv_Query(db::Tdm_dorv_Main &dataModule, TSQLHistory &history, TWorkspaceHost *host,
                                 ui::TLayoutManagerINIStorage *storage, QWidget *parent)
    : ui::TLMForm(storage, QStringLiteral("wnd_dorv_Query"), parent), FDataModule(dataModule), FHost(host)
{
    // With WA_DeleteOnClose an accepted close destroys the window, so closeEvent must refuse the
    // close while the executor still runs inside it.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    buildActions();
    setupCompletion();
    // Activating the window puts the caret into the script.
    setFocusProxy(FEditorWidget);
    // The sink writes results into FBuffer and messages into FList, so buildControls must run
    // before it is made.
    FSink = std::make_unique<TScintillaResultSink>(FBuffer, FList);
    FSink->OnStatus = [this](const QString &text) { setStatus(text); };
    FSink->OnClearMessages = [this] { FList->hide(); };
    // The executor keeps a reference to the sink; FSink is declared before FExecutor, so the
    // executor is destroyed first.
    FExecutor = std::make_unique<TSQLExecutor>(dataModule, *FSink, history, SQLSettings);
    // The rows fetched so far go to the buffer first, so that the events let through paint them.
    FExecutor->Hooks.ProcessMessages = PacedProcessMessages([this] {
        FSink->flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    // The override cursor pushed here is popped in ExecutionFinished. Qt stacks override cursors,
    // so each start must be paired with one finish.
    FExecutor->Hooks.ExecutionStarted = [this] {
        FRunning = true;
        if (FHost)
            FHost->ExecutionStarted();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        SetControls();
    };
    FExecutor->Hooks.ExecutionFinished = [this](int errors) {
        FRunning = false;
        if (FHost)
            FHost->ExecutionFinished();
        // Example: with the default height 80 and a splitter 300 high, 300 > 140, so the sizes
        // become {220, 80}. At 120 high the splitter keeps its own sizes. A list that is already
        // visible keeps its current size.
        if (errors > 0 && FList->isHidden()) {
            FList->show();
            // The list takes its remembered height; the buffer keeps the rest.
            const int height = LayoutManager() ? LayoutManager()->Value(QStringLiteral("MessageListHeight")) : 80;
            const int total = FResultSplitter->height();
            if (total > height + 60)
                FResultSplitter->setSizes({total - height, height});
        }
        QApplication::restoreOverrideCursor();
    };
    FExecutor->Hooks.RefreshExplorer = [this] {
        if (FHost)
            FHost->SchemaChanged();
    };
    // These defaults (list height 80, text field size 50, gutter shown) are what LayoutRestored
    // reads when nothing was stored.
    if (LayoutManager()) {
        LayoutManager()->RegisterValue(QStringLiteral("MessageListHeight"), 80);
        LayoutManager()->RegisterValue(QStringLiteral("TextFieldDefaultSize"), 50);
        LayoutManager()->RegisterValue(QStringLiteral("Gutter"), 1);
    }
    SetControls();
}

Twnd_dorv_Query::~Twnd_dorv_Query() = default;

// Top to bottom the window holds the omni bar, the toolbar, the tab pages (which take the extra
// height) and the strip of toggles and status. Tab 0 is the script editor and tab 1 the result
// splitter; current() and Execute depend on these indices.
void Twnd_dorv_Query::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FOmniBar = new ui::TOmniBar(this);
    layout->addWidget(FOmniBar);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("QueryToolBar"));
    layout->addWidget(toolbar);

    FPages = new QTabWidget(this);
    FPages->setTabPosition(QTabWidget::South);
    auto *script = new ScriptEditor(this);
    script->FileDropped = [this](const QString &fileName) { LoadScript(fileName); };
    FEditorWidget = script;
    setupEditor(FEditorWidget);
    FEditorWidget->setLexer(new QsciLexerSQL(FEditorWidget));
    FEditorWidget->lexer()->setFont(monospaced());
    FPages->addTab(FEditorWidget, QStringLiteral("Script Editor"));

    FResultSplitter = new QSplitter(Qt::Vertical, this);
    FBuffer = new QsciScintilla(FResultSplitter);
    setupEditor(FBuffer);
    auto *properties = new QsciLexerProperties(FBuffer);
    properties->setFont(monospaced());
    FBuffer->setLexer(properties);
    FBuffer->setReadOnly(true);
    FBuffer->setMarginType(1, QsciScintilla::SymbolMargin);
    FBuffer->setMarginWidth(1, 16);
    // Only the two marker numbers OKMarkImage and FailMarkImage are drawn in symbol margin 1;
    // folding uses margin 2.
    FBuffer->setMarginMarkerMask(1, (1 << OKMarkImage) | (1 << FailMarkImage));
    FBuffer->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    FList = new QTreeWidget(FResultSplitter);
    FList->setColumnCount(4);
    FList->setHeaderLabels({QString(), QStringLiteral("#"), QStringLiteral("Message"), QStringLiteral("Statement")});
    FList->setRootIsDecorated(false);
    FList->header()->resizeSection(0, 24);
    FList->header()->resizeSection(1, 40);
    FList->header()->resizeSection(2, 320);
    FList->hide();
    // Column 0 of each message item carries, as UserRole data, the value the sink needs to move
    // the buffer to that result.
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        FSink->UpdateResult(item->data(0, Qt::UserRole), euaGoto);
        FBuffer->setFocus();
    });
    // When the splitter is resized, the buffer takes the change and the message list keeps its
    // height.
    FResultSplitter->setStretchFactor(0, 1);
    FResultSplitter->setStretchFactor(1, 0);
    FPages->addTab(FResultSplitter, QStringLiteral("Result Buffer"));
    layout->addWidget(FPages, 1);

    auto *strip = new QWidget(this);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 0, 2, 0);
    // Each toggle is a checkable, auto-raised button appended to the strip in the order made.
    auto toggle = [strip, stripLayout](const QString &text) {
        auto *button = new QToolButton(strip);
        button->setText(text);
        button->setCheckable(true);
        button->setAutoRaise(true);
        stripLayout->addWidget(button);
        return button;
    };
    FColumnFormatButton = toggle(QStringLiteral("Column Format"));
    FColumnSelectionButton = toggle(QStringLiteral("Column Selection"));
    FGutterButton = toggle(QStringLiteral("Gutter"));
    // Checked from the start, to match the registered Gutter default of 1.
    FGutterButton->setChecked(true);
    auto *status = new QStatusBar(strip);
    status->setSizeGripEnabled(false);
    FLinePanel = new QLabel(status);
    FStatusPanel = new QLabel(status);
    // The window's narrowest width is known from the start and never grows with a text: the
    // caret line keeps room for a usual position, a longer one or a status text is cut.
    FLinePanel->setMinimumWidth(
        FLinePanel->fontMetrics().horizontalAdvance(QStringLiteral("Line: 100:  Col: 10  Char: 100  Lines: 100  Selected: 0"))
        + 2 * FLinePanel->margin() + 8);
    FStatusPanel->setMinimumWidth(1);
    status->addWidget(FLinePanel);
    status->addWidget(FStatusPanel, 1);
    stripLayout->addWidget(status, 1);
    layout->addWidget(strip);

    connect(FColumnFormatButton, &QToolButton::clicked, this, [this](bool on) {
        FColumnFormat->setChecked(on);
        settingsFromMarks();
    });
    // Scintilla selection mode 1 is rectangular and 0 is stream. It is set only on the editor of
    // the current page.
    connect(FColumnSelectionButton, &QToolButton::clicked, this, [this](bool on) {
        if (QsciScintilla *editor = current())
            editor->SendScintilla(QsciScintilla::SCI_SETSELECTIONMODE, on ? 1 : 0);
        SetControls();
    });
    // Only the current page's editor changes, while LayoutSaving stores the script editor's margin
    // width alone.
    connect(FGutterButton, &QToolButton::clicked, this, [this](bool on) {
        if (QsciScintilla *editor = current())
            ui::ShowLineNumbers(editor, on);
        SetControls();
    });

    // The range is 1 to 10000, and the start value 50 matches the registered TextFieldDefaultSize.
    // Execute hands its value to the executor before each run.
    FTextFieldSize = new QSpinBox(this);
    FTextFieldSize->setRange(1, 10000);
    FTextFieldSize->setSingleStep(10);
    FTextFieldSize->setValue(50);
    // The status line describes current(), so it must be rebuilt whenever the page changes.
    connect(FPages, &QTabWidget::currentChanged, this, [this] { updateStatusLine(); SetControls(); });
    for (QsciScintilla *editor : {FEditorWidget, FBuffer}) {
        connect(editor, &QsciScintilla::cursorPositionChanged, this, [this] { updateStatusLine(); });
        connect(editor, &QsciScintilla::textChanged, this, [this] { updateStatusLine(); });
        connect(editor, &QsciScintilla::selectionChanged, this, [this] { updateStatusLine(); });
    }
    FToolBar = toolbar;
}

// Index 0 gives the script editor; any other index gives the result buffer.
QsciScintilla *Twnd_dorv_Query::current() const
{
    return FPages->currentIndex() == 0 ? FEditorWidget : FBuffer;
}

// Example: number 3 reads dataFolder() followed by "Dorvel.sql3". A missing or unreadable file
// leaves the script editor empty.
void Twnd_dorv_Query::SetWndIdx(int number)
{
    FWndIdx = number;
    if (!Executing())
        setWindowTitle(SQLEditorCaption(number));
    FHFN = FDataModule.dataFolder() + QStringLiteral("Dorvel.sql") + QString::number(number);
    bool ok = false;
    const QString text = readText(FHFN, &ok);
    FEditorWidget->setText(ok ? text : QString());
}

// On failure the editor text is left untouched. FHFN does not change, so SaveContent still writes
// to the numbered file and not to fileName.
bool Twnd_dorv_Query::LoadScript(const QString &fileName)
{
    bool ok = false;
    const QString text = readText(fileName, &ok);
    if (!ok)
        return false;
    FEditorWidget->setText(text);
    FLastOpened = fileName;
    FStatusPanel->setText(fileName);
    return true;
}

// Nothing is written before SetWndIdx has set FHFN. The text is encoded as local 8-bit, the same
// encoding readText decodes.
void Twnd_dorv_Query::SaveContent()
{
    if (FHFN.isEmpty())
        return;
    WriteFileAtomically(FHFN, FEditorWidget->text().toLocal8Bit());
}

void Twnd_dorv_Query::Execute()
{
    // Returns quietly while a run is under way or when there is no connection.
    if (Executing() || !FDataModule.Connection())
        return;
    const QString text = TSQLExecutor::ScriptToRun(FEditorWidget->selectedText(), FEditorWidget->text());
    if (db::TrimControl(text).isEmpty())
        return;
    // The script is saved before running, and the buffer page is shown before Run so it is visible
    // while rows arrive during the run.
    SaveContent();
    FExecutor->TextFieldDefaultSize = FTextFieldSize->value();
    FPages->setCurrentIndex(1);
    FExecutor->Run(text);
    // Run returns only when execution has ended, so the controls here reflect the finished state.
    SetControls();
}

void Twnd_dorv_Query::Stop()
{
    FExecutor->Stop();
}

// Example: with "a" the script becomes "a\n", then "a\n\nX\n" for X, and the caret lands at the
// start of the last, empty line. An empty script becomes "\nX\n".
void Twnd_dorv_Query::AppendStatement(const QString &text)
{
    FPages->setCurrentIndex(0);
    if (!FEditorWidget->text().isEmpty())
        FEditorWidget->append(QStringLiteral("\n"));
    const int last = FEditorWidget->lines() - 1;
    FEditorWidget->setCursorPosition(last, FEditorWidget->text(last).length());
    FEditorWidget->append(QStringLiteral("\n") + text + QStringLiteral("\n"));
    FEditorWidget->setCursorPosition(FEditorWidget->lines() - 1, 0);
}

void Twnd_dorv_Query::setStatus(const QString &text)
{
    FStatusPanel->setText(text);
    // The title reads as the editor caption followed by " - [text]".
    setWindowTitle(QStringLiteral("%1 - [%2]").arg(SQLEditorCaption(FWndIdx), text));
}

QString Twnd_dorv_Query::StatusText() const
{
    return FStatusPanel->text();
}

QString Twnd_dorv_Query::LineStatusText() const
{
    return FLinePanel->text();
}

void Twnd_dorv_Query::updateStatusLine()
{
    QsciScintilla *editor = current();
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    const QString lineText = editor->text(line);
    QString withoutBreak = lineText;
    // Trailing CR and LF are removed so that a caret at the end of a line reports 0 and not a
    // line-break code.
    while (withoutBreak.endsWith(QLatin1Char('\n')) || withoutBreak.endsWith(QLatin1Char('\r')))
        withoutBreak.chop(1);
    const int character = index < withoutBreak.size() ? withoutBreak.at(index).unicode() : 0;
    FLinePanel->setText(QStringLiteral("Line: %1:  Col: %2  Char: %3  Lines: %4  Selected: %5")
                            .arg(line + 1)
                            .arg(index + 1)
                            .arg(character)
                            .arg(editor->lines())
                            .arg(editor->selectedText().size()));
}

void Twnd_dorv_Query::closeEvent(QCloseEvent *event)
{
    // A window whose script runs stays: its executor is on the stack below this event (also
    // when the script was stopped and has not ended yet).
    if (Executing() || FRunning) {
        event->ignore();
        return;
    }
    // The script and the layout are saved only when the close goes ahead.
    SaveContent();
    SaveLayout();
    event->accept();
}

void Twnd_dorv_Query::LayoutRestored()
{
    const int height = LayoutManager()->Value(QStringLiteral("MessageListHeight"));
    // The buffer keeps at least 100 pixels. Example: splitter 150 high with a stored height 80
    // gives {100, 80}, and the splitter then scales these sizes to fit.
    FResultSplitter->setSizes({qMax(100, FResultSplitter->height() - height), height});
    FTextFieldSize->setValue(LayoutManager()->Value(QStringLiteral("TextFieldDefaultSize")));
    const bool gutter = LayoutManager()->Value(QStringLiteral("Gutter")) != 0;
    // The stored gutter flag applies to both editors, even though the toggle button changes only
    // the current one.
    for (QsciScintilla *editor : {FEditorWidget, FBuffer})
        ui::ShowLineNumbers(editor, gutter);
}

void Twnd_dorv_Query::AttachFrame(QMdiSubWindow *frame)
{
    // The omni bar follows the state of this frame.
    FOmniBar->Attach(frame);
}

void Twnd_dorv_Query::LayoutSaving()
{
    const QList<int> sizes = FResultSplitter->sizes();
    // A hidden list reports a size of 0, so the height stored last time is kept instead of being
    // overwritten with 0.
    if (sizes.size() == 2 && sizes.at(1) > 0)
        LayoutManager()->SetValue(QStringLiteral("MessageListHeight"), sizes.at(1));
    LayoutManager()->SetValue(QStringLiteral("TextFieldDefaultSize"), FTextFieldSize->value());
    // The gutter is stored as shown when margin 0 of the script editor has any width.
    LayoutManager()->SetValue(QStringLiteral("Gutter"), FEditorWidget->marginWidth(0) > 0 ? 1 : 0);
}

} // namespace dorvel::workspace
