// window-picture: the README's picture of the window, made by the program
// itself on a real installation (scripts/window-picture.sh runs it on the
// demo). The program starts as the window does; "Spusť" on "Zálohovat do
// souboru" backs up into BACKUPDIR under a generated name with the prefix
// "ukazka" (no prefix prompt); then "Obnovit ze seznamu" shows that folder's
// backups with the new one selected, the pane still showing the finished
// backup, and the window is saved as a PNG, large enough that the pane shows
// the whole backup from the installation's folders and version on.
// Messages go to standard error and questions take their default answer, as
// in tresorio-cli. Exit code 0 when the backup was made and the picture saved.
//
//   window-picture OUT.png BACKUPDIR
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <string>

#include "app/backup_rules.h"
#include "app/console_messages.h"
#include "app/go_command.h"
#include "app/instance_objects.h"
#include "app/startup.h"
#include "framework/dialogs.h"
#include "framework/log_time.h"
#include "gui/button_edit.h"
#include "gui/main_window.h"
#include "gui/visual_styles.h"

#ifndef TRESORIO_VERSION
#define TRESORIO_VERSION ""
#endif

namespace {

using namespace tresorio;

template <typename T>
T* Control(gui::TMainWindow& w, const char* name) {
    T* control = w.findChild<T*>(name);
    if (!control) std::fprintf(stderr, "window-picture: no control %s\n", name);
    return control;
}

// Runs the window's events until the action has ended.
void WaitForTheAction(gui::TMainWindow& w) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w.ActionRunning()) loop.quit();
    });
    poll.start(50);
    loop.exec();
}

// The backup, then the list with the new backup selected; 1 when the backup was made.
int BackUpAndShowTheList(gui::TMainWindow& w, const QString& backupDir) {
    int result = 0;
    auto* folder = Control<gui::TButtonEdit>(w, "e1BackupDir");
    auto* target = Control<gui::TButtonEdit>(w, "e3BackupFileName");
    auto* backupAction = Control<QRadioButton>(w, "GroupBox1Item2");
    auto* listAction = Control<QRadioButton>(w, "GroupBox1Item1");
    auto* go = Control<QPushButton>(w, "btnGO");
    auto* list = Control<QTreeWidget>(w, "BackupList");
    if (!folder || !target || !backupAction || !listAction || !go || !list) return 0;
    folder->setText(backupDir);
    backupAction->click();
    const std::string name = GeneratedBackupName("ukazka_", w.Presenter().KorviActualVerStr, NowDateTime());
    target->setText(backupDir + QString::fromStdString(name));
    QApplication::processEvents();
    go->click();
    if (!w.ActionRunning()) return 0;
    WaitForTheAction(w);
    listAction->click();
    QApplication::processEvents();
    // The newest backup: the generated names end with the time of the backup.
    QTreeWidgetItem* newest = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (!newest || item->text(0).right(18) > newest->text(0).right(18)) newest = item;
    }
    if (newest) {
        list->setCurrentItem(newest);
        result = 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    ApplyFolderOverridesFromEnvironment();
    CreateInstanceObjects(kInstanceName);
    QApplication app(argc, argv);
    app.setFont(gui::WindowFont());
    if (argc != 3) {
        std::fputs("usage: window-picture OUT.png BACKUPDIR\n", stderr);
        return 2;
    }
    TStartupOptions options;
    options.Version = TRESORIO_VERSION;
    // The window program's settings, log and lock.
    options.Folders.ProgramName = kInstanceName;
    options.InstallDialogs = [] { RegisterWinMessages(std::make_unique<TConsoleMessages>(), kMessageDialogKinds); };
    int code = 4;
    if (StartupCheck(options)) {
        gui::ApplyVisualStyle(QString::fromUtf8("Golden Graphite"));
        TOpResult backedUp = TOpResult::orFailed;
        gui::TWindowHooks hooks;
        hooks.procedures = ActionProcedures(&backedUp);
        gui::TMainWindow w(hooks);
        w.resize(940, 520);
        w.show();
        const bool listed = BackUpAndShowTheList(w, QString::fromLocal8Bit(argv[2])) == 1;
        const bool saved = w.grab().toImage().save(QString::fromLocal8Bit(argv[1]), "PNG");
        if (!saved) std::fprintf(stderr, "window-picture: %s not written\n", argv[1]);
        code = backedUp == TOpResult::orDone && listed && saved ? 0 : 1;
        w.close();
    }
    FrameworkShutdown();
    CloseInstanceObjects();
    return code;
}
