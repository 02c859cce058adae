// The main window: construction and layout (the handlers are in
// main_window_handlers.cpp).
#include "gui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/backup_list.h"
#include "app/window_settings.h"
#include "framework/folders.h"
#include "framework/operation.h"
#include "framework/progress_base.h"
#include "gui/button_edit.h"
#include "gui/qt_form_placement.h"
#include "gui/qt_log_pane.h"
#include "gui/qt_progress.h"
#include "gui/visual_styles.h"
#include "platform/file_system.h"

namespace tresorio::gui {

namespace {

// The lower limit of the action column: BuildActionColumn widens it when a caption needs more,
// whereas the settings column keeps its 298 pixels.
constexpr int kActionColumnWidth = 137;
constexpr int kSettingsColumnWidth = 298;
constexpr int kEdgeGap = 8;

// The object name is the key by which Qt's findChild and style sheet selectors reach a widget. The
// parent owns it, so the members that point to such widgets are never deleted by hand.
QLabel* NamedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* NamedButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QCheckBox* NamedCheck(const QString& name, const QString& text, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// The row at the page's bottom that holds its button 8 pixels from the right and bottom edges.
QHBoxLayout* FooterRow(QVBoxLayout* page) {
    auto* row = new QHBoxLayout;
    // No margins of its own: the 8 pixels come from the page layout's kEdgeGap, and a margin here
    // would add to them. The stretch goes in first, so whatever a caller adds later lands at the
    // right end.
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    page->addLayout(row);
    return row;
}

}  // namespace

// The steps depend on each other: BuildLayout makes mmLog, which the log pane wraps; the presenter
// is built on the log pane and the controller on the presenter. BindProgress needs the bar, button
// and label of BuildLayout. Settings and discovery come last, when all of these exist.
TMainWindow::TMainWindow(TWindowHooks hooks, QWidget* parent)
    : QWidget(parent), fHooks(std::move(hooks)),
      fPlacement(std::make_unique<TQtFormPlacement>(this)) {
    setObjectName("KorviTresorio");
    setWindowTitle(QString::fromUtf8("Tresorio pro Korvi"));
    setMinimumSize(720, 360);
    resize(720, 360);
    // The whole application's font: the style sheet of a style gives every
    // widget the application's font, and the boxes use it too.
    QApplication::setFont(WindowFont());
    fFormLoader.InitOptionsFromCmdLine();  // "noloadform", "nosaveform"
    BuildLayout();
    fLogPane = std::make_unique<TQtLogPane>(mmLog);
    // The fields are looked up when a file is reported, not now: true fills the target file of a
    // backup, false the file to restore from.
    fLogPane->OnChosenFile = [this](bool backupTarget, const QString& file) {
        (backupTarget ? e3BackupFileName : e4BackupFileName)->setText(file);
    };
    fPresenter = std::make_unique<TKorviTresorio>(*fLogPane);
    // TWindowView is a private base, so only the window itself can hand itself over as one. The
    // third argument is the work of an action: a runAction hook replaces it whole, otherwise
    // RunGoCommandWork gets the hook's procedures.
    fController = std::make_unique<TWindowController>(
        static_cast<TWindowView&>(*this), *fPresenter,
        [this](TKorviTresorio& presenter, const TActionRequest& request) {
            if (fHooks.runAction) fHooks.runAction(presenter, request);
            else RunGoCommandWork(presenter, request, fHooks.procedures);
        },
        // A queued call to the window is dropped once the window goes.
        [this](std::function<void()> call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); });
    BindProgress();
    ConnectHandlers();
    // FormCreate: settings, the first page, the installation, the backup folder.
    LoadSettings();
    // Copied once, after LoadSettings, so that the page starts with the folder the settings page
    // holds by then. The two fields are separate: this line does not tie later edits of one to the
    // other.
    e1BackupDir->setText(eDefaultBackupDir->text());
    pcSettings->setCurrentIndex(0);
    // Checking a button from code emits no click signal, so GroupBox1Click is called directly to
    // bring up the page of action 0.
    fActions->button(0)->setChecked(true);
    GroupBox1Click();
    // Clears the log and writes the installation's information to it (clearLog, logInfo).
    Discover(true, true);
    // What a job cut short left behind, on the worker with the window showing it.
    fController->RecoverAtStart();
    FsCreateDirs(DefaultBackupDir());
}

// The listener goes first because it captures this window and is held outside it. The controller
// is reset by hand because it is declared before fPresenter: members die in reverse order, so it
// would otherwise outlive the presenter it was built on. The child widgets go last, in QWidget's
// destructor, after the views that wrap them.
TMainWindow::~TMainWindow() {
    SetCancelPossibleListener(nullptr);
    ProgressBase.reset();
    fController.reset();
}

// Only the run column has a stretch factor, and the other two have fixed widths, so a wider window
// gives all its extra width to the log.
void TMainWindow::BuildLayout() {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->addWidget(BuildActionColumn());
    columns->addWidget(BuildSettingsColumn());
    columns->addWidget(BuildRunColumn(), 1);
}

QWidget* TMainWindow::BuildActionColumn() {
    GroupBox1 = new QGroupBox(QString::fromUtf8("Výběr akce"), this);
    GroupBox1->setObjectName("GroupBox1");
    auto* layout = new QVBoxLayout(GroupBox1);
    layout->setContentsMargins(2, 6, 0, 3);
    fActions = new QButtonGroup(GroupBox1);
    for (int i = 0; i < kWindowActionCount; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(WindowActionText(i)), GroupBox1);
        radio->setObjectName(QString("GroupBox1Item%1").arg(i));
        // The button's id is the action's index, which is also the index of its page in
        // pcSettings. The two loops must keep the same order.
        fActions->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    // The designed width, or what the longest action's caption needs in this
    // style and font, so that none is cut.
    GroupBox1->setFixedWidth(std::max(kActionColumnWidth, GroupBox1->sizeHint().width()));
    return GroupBox1;
}

QWidget* TMainWindow::BuildSettingsColumn() {
    GroupBox2 = new QGroupBox(QString::fromUtf8("Nastavení"), this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setFixedWidth(kSettingsColumnWidth);
    auto* layout = new QVBoxLayout(GroupBox2);
    layout->setContentsMargins(2, 2, 2, 2);
    pcSettings = new QStackedWidget(GroupBox2);  // pages without tabs
    pcSettings->setObjectName("pcSettings");
    // The label, the line and the settings button exist once for all action pages. They are
    // children of the stack but neither pages nor in a layout yet; each action page keeps a header
    // and a footer slot for such shared controls.
    lblInfo = NamedLabel("lblInfo", QString::fromUtf8("Vyberte akci"), pcSettings);
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    Bevel1 = new QFrame(pcSettings);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    btnSetting = NamedButton("btnSetting", QString::fromUtf8("Nastavení >>"), pcSettings);
    for (int i = 0; i < kWindowActionCount; ++i) pcSettings->addWidget(BuildActionPage(i));
    // Added after the four action pages (0 to 3), so its index is 4, which kSettingsPage relies
    // on. A page inserted earlier would shift it.
    pcSettings->addWidget(BuildSettingsPage());
    layout->addWidget(pcSettings);
    return GroupBox2;
}

// Builds one action's page from top to bottom: empty header slot, caption, the action's own field
// or list, footer row. The captions are picked by action index, so their order must follow the
// action constants.
QWidget* TMainWindow::BuildActionPage(int index) {
    static const char* const labels[kWindowActionCount] = {"Adresář pro zálohu", "Seznam záloh", "Cílový soubor:",
                                                          "Obnovit ze souboru:"};
    auto* page = new QWidget(pcSettings);
    page->setObjectName(QString("TabSheet%1").arg(index));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kEdgeGap, kEdgeGap, kEdgeGap, kEdgeGap);
    fHeaderSlots[index] = new QVBoxLayout;
    layout->addLayout(fHeaderSlots[index]);
    layout->addWidget(NamedLabel(QString("lblPage%1").arg(index), QString::fromUtf8(labels[index]), page));
    if (index == waBackupToDirectory) {
        e1BackupDir = new TButtonEdit("e1BackupDir", page);
        layout->addWidget(e1BackupDir);
    } else if (index == waRestoreFromList) {
        BackupList = new QTreeWidget(page);
        BackupList->setObjectName("BackupList");
        BackupList->setColumnCount(2);
        BackupList->setHeaderHidden(true);
        BackupList->setRootIsDecorated(false);
        // With this policy a right click only emits a signal with the position; the tree does not
        // open pmBacklist by itself.
        BackupList->setContextMenuPolicy(Qt::CustomContextMenu);
        BackupList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        BackupList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        // A tree's last column stretches by default, which would override the fit to contents set
        // for column 1. Off, the spare width goes to column 0.
        BackupList->header()->setStretchLastSection(false);
        layout->addWidget(BackupList, 1);
        pmBacklist = new QMenu(BackupList);
        pmBacklist->setObjectName("pmBacklist");
        // Indexed by the command's value, not by the item's place in the menu, so reordering the
        // items keeps each name with its command. A command value above 2 would read past the
        // array.
        const char* const names[] = {"mnirvaleodstranitzlohu1", "mniVerifyBackup", "mniVerifyDatabase"};
        for (const TBackupListMenuItem& item : BackupListMenuItems(false))
            pmBacklist->addAction(QString::fromUtf8(item.text))->setObjectName(names[static_cast<int>(item.command)]);
    } else {
        // Both file pages share this branch; the conditional on the left of the assignment selects
        // the member that receives the new field.
        auto* edit = new TButtonEdit(index == waBackupToFile ? "e3BackupFileName" : "e4BackupFileName", page);
        (index == waBackupToFile ? e3BackupFileName : e4BackupFileName) = edit;
        layout->addWidget(edit);
    }
    // Pushes the footer to the bottom. The list page needs none, as BackupList already takes the
    // spare height.
    if (index != waRestoreFromList) layout->addStretch(1);
    fFooterSlots[index] = FooterRow(layout);
    return page;
}

QWidget* TMainWindow::BuildSettingsPage() {
    auto* page = new QWidget(pcSettings);
    page->setObjectName("TabSheet4");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kEdgeGap, kEdgeGap, kEdgeGap, kEdgeGap);
    layout->addWidget(NamedLabel("lblDefaultDir", QString::fromUtf8("Předvolený adresář pro zálohu"), page));
    eDefaultBackupDir = new TButtonEdit("eDefaultBackupDir", page);
    layout->addWidget(eDefaultBackupDir);
    auto* include = new QGroupBox(QString::fromUtf8("Do zálohy zahrnout"), page);
    include->setObjectName("gbInclude");
    auto* grid = new QGridLayout(include);
    // These are the states before LoadSettings runs: everything included except database backups,
    // and no GBAK run before the backup.
    cbInsLOG = NamedCheck("cbInsLOG", QString::fromUtf8("Log soubory"), true, include);
    cbInsERR = NamedCheck("cbInsERR", QString::fromUtf8("Soubory o chybách"), true, include);
    cbInsSQL = NamedCheck("cbInsSQL", QString::fromUtf8("SQL soubory"), true, include);
    cbInsFBK = NamedCheck("cbInsFBK", QString::fromUtf8("Zálohy databáze"), false, include);
    grid->addWidget(cbInsLOG, 0, 0);
    grid->addWidget(cbInsERR, 0, 1);
    grid->addWidget(cbInsSQL, 1, 0);
    grid->addWidget(cbInsFBK, 1, 1);
    layout->addWidget(include);
    chDoGBAK = NamedCheck("chDoGBAK", QString::fromUtf8("Před zálohou provést GBAK"), false, page);
    layout->addWidget(chDoGBAK);
    layout->addStretch(1);
    btnSettingsBack = NamedButton("btnSettingsBack", QString::fromUtf8("<< Zpět"), page);
    FooterRow(layout)->addWidget(btnSettingsBack);
    return page;
}

QWidget* TMainWindow::BuildRunColumn() {
    GroupBox3 = new QGroupBox(QString::fromUtf8("Spuštění"), this);
    GroupBox3->setObjectName("GroupBox3");
    auto* layout = new QVBoxLayout(GroupBox3);
    btnGO = NamedButton("btnGO", QString::fromUtf8("Spusť"), GroupBox3);
    btnCancel = NamedButton("btnCancel", QString::fromUtf8("Zrušit"), GroupBox3);
    // Starts disabled because no job runs yet; UpdateCancelButton sets it later from the run
    // state.
    btnCancel->setEnabled(false);
    layout->addWidget(btnGO);
    layout->addWidget(btnCancel);
    auto* logCell = new QGridLayout;
    mmLog = new QPlainTextEdit(GroupBox3);
    mmLog->setObjectName("mmLog");
    mmLog->setReadOnly(true);
    mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnRefresh = new QToolButton(GroupBox3);
    btnRefresh->setObjectName("btnRefresh");
    btnRefresh->setText("?");
    // The version is joined to the text at compile time, so TRESORIO_VERSION has to be a string
    // literal.
    btnRefresh->setToolTip(QString::fromUtf8("Obnovit data o instalované verzi (Tresorio " TRESORIO_VERSION ")"));
    btnRefresh->setFixedSize(20, 20);
    logCell->addWidget(mmLog, 0, 0);
    // Same grid cell as the log, so the button lies over the log's top right corner. It must be
    // created after mmLog, since Qt stacks later siblings on top.
    logCell->addWidget(btnRefresh, 0, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(logCell, 1);
    ProgressBar2 = new QProgressBar(GroupBox3);
    ProgressBar2->setObjectName("ProgressBar2");
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setMaximumHeight(12);
    ProgressBar2->setValue(0);
    layout->addWidget(ProgressBar2);
    lblMainInfo = new TElidedLabel(GroupBox3);
    lblMainInfo->setObjectName("lblMainInfo");
    ThemeBut = new QToolButton(GroupBox3);
    ThemeBut->setObjectName("ThemeBut");
    ThemeBut->setFixedSize(14, 14);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMainInfo, 1);
    bottom->addWidget(ThemeBut, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(bottom);
    return GroupBox3;
}

// The views adapt the widgets to the progress object, which gets them as plain pointers and does
// not own them. They must outlive ProgressBase, so the class declares them before it.
void TMainWindow::BindProgress() {
    fBarView = std::make_unique<TQtProgressBar>(ProgressBar2);
    fCancelView = std::make_unique<TQtProgressButton>(btnCancel);
    fTextView = std::make_unique<TQtProgressText>(lblMainInfo);
    // The Cancel button's own handler, run after the progress object has
    // logged "Stisknuto STOP" and raised its stop.
    fCancelView->SetOnClick([this] {
        // The one cancel source: the service waits and the packing give up on it.
        ProcessCancel().RequestCancel();
        // The button comes back disabled, so one job cannot be cancelled by a second click until
        // the button is enabled again.
        btnCancel->hide();
        btnCancel->setEnabled(false);
        btnCancel->show();
    });
    ProgressBase = std::make_unique<TProgressBase>();
    // The progress object takes the button's clicks and leaves its state
    // alone: "Zrušit" is enabled in every phase of a job that can be cut,
    // not only while the archive engine asks for it.
    ProgressBase->ShowPBAssignEventsqvPB(fBarView.get(), fCancelView.get(), false, false, fTextView.get());
    // The flag is ignored: UpdateCancelButton asks for the run state when the queued call runs, so
    // a late call still shows the current state. Queuing moves the change to the button's thread,
    // whichever thread reports it.
    SetCancelPossibleListener([this](bool) {
        QMetaObject::invokeMethod(btnCancel, [this] { UpdateCancelButton(); }, Qt::QueuedConnection);
    });
}

}  // namespace tresorio::gui
