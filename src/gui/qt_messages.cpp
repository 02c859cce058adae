/*
 * Shows message boxes, input boxes and file and folder choosers on the window's thread and hands
 * the answer back to the calling thread. Each entry point copies the owner into a QPointer, builds
 * its dialog inside RunOnGuiThread and returns what the lambda returns. The lambdas capture the
 * caller's arguments by reference, which holds only because that call waits for the dialog to end.
 * ShowBoxOnGui serves both the ordinary message box and the fatal-exit box, while the platform box
 * builds its own from Windows-style type bits.
 */
#include "gui/qt_messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "framework/dialog_text.h"
#include "framework/dialogs.h"
#include "gui/gui_thread.h"
#include "platform/fatal_exit.h"

namespace tresorio::gui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The platform box's type bits and button numbers (the Windows values, which
// the callers pass).
enum : unsigned { kMbTypeMask = 0x0F, kMbIconMask = 0xF0, kMbDefMask = 0xF00 };
// The order counts: the values run from 0 to 5 and are compared with the low four bits of boxType,
// so kMbYesNo is 4.
enum : unsigned { kMbOk, kMbOkCancel, kMbAbortRetryIgnore, kMbYesNoCancel, kMbYesNo, kMbRetryCancel };
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

QMessageBox::Icon IconOf(TMsgBoxType type) {
    switch (type) {
    case TMsgBoxType::mbtConfirmation: return QMessageBox::Question;
    case TMsgBoxType::mbtError: return QMessageBox::Critical;
    default: return QMessageBox::Information;
    }
}

// A box with a time-out counts down behind its default button's caption and
// then answers with that button.
void StartCountdown(QMessageBox& box, QAbstractButton* button, int timeoutMs) {
    // Without a positive time-out the box waits for the operator with no limit.
    if (!button || timeoutMs <= 0) return;
    // The box owns the timer, so no tick can reach a button after the box is gone.
    auto* timer = new QTimer(&box);
    // Each new caption is built from this original text; taking the button's current text would
    // pile one countdown on another.
    const QString caption = button->text();
    // The count is shared because this function returns before the first tick, and the lambda's
    // own copies cannot be changed.
    auto remaining = std::make_shared<int>(timeoutMs);
    button->setText(Q(CountdownCaption(caption.toStdString(), *remaining)));
    QObject::connect(timer, &QTimer::timeout, &box, [=] {
        *remaining -= 100;
        // Time is counted in steps of 100 ms: a time-out of 250 goes to 150, 50 and -50, so the
        // click comes on the third tick.
        if (*remaining <= 0) {
            timer->stop();
            button->click();
            return;
        }
        button->setText(Q(CountdownCaption(caption.toStdString(), *remaining)));
    });
    timer->start(100);
}

// Returns true when the affirmative button, OK or Yes, ended the box. Must run on the window's
// thread.
bool ShowBoxOnGui(QWidget* owner, const TMessageBoxData& data) {
    QMessageBox box(IconOf(data.type), Q(data.title), Q(data.text), QMessageBox::NoButton, owner);
    QAbstractButton *ok = nullptr, *cancel = nullptr;
    switch (data.buttons) {
    case TMsgBoxButtons::mbbOK: ok = box.addButton(QMessageBox::Ok); break;
    case TMsgBoxButtons::mbbOKCancel:
        ok = box.addButton(QMessageBox::Ok);
        cancel = box.addButton(QMessageBox::Cancel);
        break;
    case TMsgBoxButtons::mbbYesNo:
        ok = box.addButton(QMessageBox::Yes);
        cancel = box.addButton(QMessageBox::No);
        break;
    }
    // A box with a single button has that one as its default, whatever defaultIsOk says. The
    // countdown below runs on the same button.
    QAbstractButton* def = (data.defaultIsOk || !cancel) ? ok : cancel;
    box.setDefaultButton(qobject_cast<QPushButton*>(def));
    // Escape or closing the box counts as the cancel button and gives false; in a box with OK
    // alone it counts as OK and gives true.
    box.setEscapeButton(cancel ? cancel : ok);
    StartCountdown(box, def, data.timeoutMs);
    box.exec();
    return box.clickedButton() == ok;
}

}  // namespace

bool TQtMessages::ShowMessageBox(const TMessageBoxData& box) {
    // If the owner is destroyed before the lambda runs, this pointer turns null and the box is
    // shown without a parent.
    QPointer<QWidget> owner = fOwner;
    return RunOnGuiThread([&] { return ShowBoxOnGui(owner, box); });
}

bool TQtMessages::ShowInputBox(const std::string& caption, const std::string& prompt, const std::string&,
                               std::string& value) {
    QPointer<QWidget> owner = fOwner;
    return RunOnGuiThread([&] {
        bool ok = false;
        QString text = QInputDialog::getText(owner, Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
        // value is both the text offered and the result, and keeps its old content when the
        // operator cancels.
        if (ok) value = text.toStdString();
        return ok;
    });
}

int TQtMessages::ShowPlatformBox(const void*, const std::string& text, const std::string& title, int defaultResult,
                                 unsigned boxType) {
    QPointer<QWidget> owner = fOwner;
    return RunOnGuiThread([&]() -> int {
        using B = QMessageBox::StandardButton;
        // Pairs each Qt button with the number the caller expects, in the order that the
        // default-button bits count them.
        std::vector<std::pair<B, int>> buttons;
        switch (boxType & kMbTypeMask) {
        case kMbOkCancel: buttons = {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}}; break;
        case kMbAbortRetryIgnore:
            buttons = {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
            break;
        case kMbYesNoCancel:
            buttons = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
            break;
        case kMbYesNo: buttons = {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}}; break;
        case kMbRetryCancel: buttons = {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}}; break;
        default: buttons = {{QMessageBox::Ok, kIdOk}}; break;
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (boxType & kMbIconMask) {
        case 0x10: icon = QMessageBox::Critical; break;
        case 0x20: icon = QMessageBox::Question; break;
        case 0x30: icon = QMessageBox::Warning; break;
        case 0x40: icon = QMessageBox::Information; break;
        }
        QMessageBox box(icon, Q(title), Q(ReplaceHtmlBreaks(text)), QMessageBox::NoButton, owner);
        // The default bits are a zero-based index into the list. For a boxType of 0x124 the type
        // is 4 (Yes and No), the icon 0x20 (question) and the index 1, so No is the default. An
        // index past the end of the list sets no default here.
        size_t defIndex = (boxType & kMbDefMask) >> 8;
        for (size_t i = 0; i < buttons.size(); ++i) {
            box.addButton(buttons[i].first);
            if (i == defIndex) box.setDefaultButton(buttons[i].first);
        }
        // With standard buttons exec() returns the Qt button value, which the loop turns back into
        // the Windows number; a value not in the list gives defaultResult.
        int result = box.exec();
        for (const auto& [button, id] : buttons)
            if (result == button) return id;
        return defaultResult;
    });
}

QString FileDialogFilter(const TFileDialogRequest& request) {
    QStringList parts;
    for (const TFileFilterEntry& e : request.filter) {
        // Qt reads the patterns from the parentheses; the chooser hides them,
        // so the operator sees the description alone.
        parts << Q(e.description) + " (" + Q(e.patterns).replace(';', ' ') + ")";
    }
    // Qt separates filters with two semicolons and the patterns inside one with spaces: "Data"
    // with "*.7z;*.zip" becomes "Data (*.7z *.zip)".
    return parts.join(";;");
}

bool TQtMessages::ShowFileDialog(const TFileDialogRequest& request, std::string& chosen) {
    QPointer<QWidget> owner = fOwner;
    return RunOnGuiThread([&] {
        QFileDialog dialog(owner, Q(request.title.empty() ? kFileDialogDefaultTitle : request.title),
                           Q(request.initialDir), FileDialogFilter(request));
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (request.save) dialog.setFileMode(QFileDialog::AnyFile);
        else dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                : request.mustExist ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
        // Callers may pass the extension as a pattern: "*.7z" loses its star and dot and becomes
        // "7z", the bare suffix that Qt appends to a name typed without one.
        QString ext = Q(request.defaultExt);
        while (ext.startsWith('*') || ext.startsWith('.')) ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        if (!request.initialName.empty()) dialog.selectFile(Q(request.initialName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        // Several chosen files come back in one string, one path to a line. On cancel chosen is
        // left untouched.
        chosen = dialog.selectedFiles().join('\n').trimmed().toStdString();
        return true;
    });
}

bool TQtMessages::ShowFolderDialog(const TFolderDialogRequest& request, std::string& chosen) {
    // No RunOnGuiThread is needed here, as ChooseFolder switches threads and guards the owner
    // itself.
    QString dir = ChooseFolder(fOwner, Q(request.title), Q(request.startDir));
    if (dir.isEmpty()) return false;
    chosen = dir.toStdString();
    return true;
}

QString ChooseFolder(QWidget* owner, const QString& title, const QString& startDir) {
    QPointer<QWidget> guard = owner;
    return RunOnGuiThread([&] {
        QString dir = QFileDialog::getExistingDirectory(guard, title, startDir,
                                                        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (dir.isEmpty()) return QString();
        dir = QDir(dir).absolutePath();
        // absolutePath() drops a trailing slash except for the root, so "/data/" is cut to "/data"
        // and gets its slash back, while "/" must not become "//".
        if (!dir.endsWith('/')) dir += '/';
        return dir;
    });
}

void ShowFatalExitBox(const std::string& text) {
    // Without an application object there is no box to show; the text still
    // reaches standard error and the log.
    if (!QCoreApplication::instance()) return;
    const TMessageBoxData data = PrepareMessageBox(dkError, text, "", true, "");
    RunOnGuiThread([&] { ShowBoxOnGui(nullptr, data); });
}

void InstallFatalExitBox() { SetFatalExitHook(&ShowFatalExitBox); }

// The desktop's bell: the one sound Qt offers, rung on the window's thread
// without waiting for it.
void TQtMessages::PlayErrorSound() {
    RunOnGuiThread([] { QApplication::beep(); });
}

}  // namespace tresorio::gui
