// The main window's presenter: the installation data, the error object of
// all actions and the log pane, with the rules of the window and none of its
// toolkit. Its procedures live in files of their own: the installation
// discovery (discovery.cpp), the service sequence, the backup and the restore.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/korvi_view.h"
#include "app/window_action.h"
#include "files/staged_tree.h"
#include "framework/err.h"
#include "framework/sender.h"

namespace tresorio {

class TArchive;
struct TUnpackJob;
struct TUnpackVerdict;

inline const char* const kVerifyBackupMenuText = "Ověřit zálohu";
inline const char* const kBackupSoundText = "Záloha je v pořádku.";
inline const char* const kBackupDamagedText = "Záloha je poškozená.";
// What an installation with a swap that could not be rolled back is told
// by every action that would change or pack it.
inline const char* const kUnfinishedSwapText =
    "Chyba: instalace obsahuje nedokončenou obnovu zálohy, kterou se nepodařilo vrátit; nejdříve ji vraťte "
    "(spusťte program znovu, až bude příčina odstraněna).";
// The check could not be made (no such file, no 7z archive, no room ...):
// the backup may be sound, so it is not called damaged.
inline const char* const kBackupNotCheckedText = "Zálohu nelze ověřit.";

class TKorviTresorio : public TLogSender {
public:
    explicit TKorviTresorio(TKorviView& view);
    virtual ~TKorviTresorio() = default;
    std::string LogDescription() const override { return "KorviTresorio"; }

    TErr& ErrLink() { return fErrLink; }
    TKorviView& View() { return fView; }

    // Writes `text` to the log (error number 0) and adds it as a line to the pane.
    void AddLogLine(const std::string& text);
    // Appends `word` to the pane's last line, the pane's text trimmed first;
    // the log file is not changed.
    void AppendToLastLogLine(const std::string& word);

    // Installation discovery (discovery.cpp): fills the three fields below;
    // `clearLog` empties the pane first, `logInfo` writes the result to it.
    // Ends the program when the product's ini file is missing.
    void DiscoverInstallation(bool clearLog, bool logInfo);
    // The product's install location from its uninstall entry, absolute with
    // a trailing delimiter; "" when missing or no existing folder. Read from
    // the registry once (or again with `reread`).
    std::string GetKorviInstallLocation(bool reread);

    // Service sequence (service_sequence.cpp; virtual so tests can script
    // it). Stops the product's services in the order the server needs (the
    // server group, the print server, Firebird); false when one of them is
    // still active. A cancel ("Zrušit", Ctrl+C, closing) ends its waits and
    // the client logout within a second, so the services are then reported
    // as not stopped.
    virtual bool StopKorviServices(bool stopServer, bool stopPrintServer, bool stopFirebird);
    // Starts them again, switching the Firebird service first when the
    // installed version needs the other Firebird generation than
    // `startingVersion` did. Runs to its end whatever the operator cancels;
    // a service it starts that is still stop pending is waited out first.
    virtual void StartKorviServices(const std::string& startingVersion);

    // The Go command (go_command.cpp): discovers the installation, makes the
    // working folder anew, runs the action of `request` with its fields,
    // removes the inner archives and shows the collected errors once.
    // 1 done, 0 failed, -1 cancelled by the operator.
    int RunSelectedAction(const TActionRequest& request);
    // The backup action of `request` with its fields: 1 done, 0 failed, -1 cancelled.
    int RunBackupAction(const TActionRequest& request);
    void SetActionControlsEnabled(bool value) { fView.SetActionControlsEnabled(value); }

    // The backup (backup.cpp); each answers 1 done, 0 failed, -1 cancelled.
    int BackupToFile();
    int BackupToDirectory();
    // The prefix prompt; `prefix` gets "_" appended when not empty. True when confirmed.
    bool AskBackupPrefix(std::string& prefix);
    // Sets `archive` up to pack `root` as the backup packs its folders.
    void SetUpPack(TArchive& archive, const std::string& root, const std::string& includeMasks,
                   const std::string& excludeMasks) const;
    // Packs `root` into `archiveFile`; true only when made, not cancelled, without error.
    bool PackFolder(const std::string& root, const std::string& includeMasks, const std::string& excludeMasks,
                    const std::string& archiveFile);
    // The backup's packing once the services are stopped: the exclusion
    // masks, the registry exports (when asked), the program archive, the
    // data archive and the target, with their log lines. True when complete.
    bool PackBackup(const std::string& target, bool withRegistryExports);
    // The file choosers of the two file fields, with the fields of Request:
    // the target of a backup (the prefix prompt first, nothing more when it
    // is not confirmed; the generated name proposed) and the source of a
    // restore. True with Request.targetFile or Request.sourceFile set to the
    // chosen file, which the view puts into its field (not the source of a
    // restore from the list) and whose folder is remembered.
    bool ChooseBackupTargetFile();
    bool ChooseRestoreSourceFile();
    // The restore (restore.cpp); each answers 1 done, 0 failed, -1 cancelled
    // or declined.
    int RestoreFromFile();
    int RestoreFromList();
    // The restore action of `request` with its fields.
    int RunRestoreAction(const TActionRequest& request);
    // Reads the backup file `file` and both of its parts through, every CRC
    // checked, without touching the installation or its services: 1 sound,
    // 0 damaged, -1 cancelled.
    // `verdictText` gets the closing line (sound, damaged, not checked).
    int VerifyBackupFile(const std::string& file, std::string* verdictText = nullptr);
    // "Ověřit zálohu" of the backup list: VerifyBackupFile for the entry
    // `name` of `folder`, then the verdict in a message box (the information
    // kBackupSoundText, or kBackupDamagedText with what was found); a
    // stopped check shows no box. 0 for no entry.
    int VerifyListedBackup(const std::string& folder, const std::string& name);
    // The restore's unpacking once the services are stopped: the backup file
    // into the working folder, both parts staged at once, then put in place
    // and the ini file corrected, with their log lines. True when complete.
    bool RestoreBackupParts(const std::string& source);
    // A restore's swap left unfinished (the program was killed, or its
    // rollback failed) is rolled back: with the services stopped as for a
    // restore, every entry goes back where it was. Every start of an action
    // and of the window calls it. False when one remains.
    bool RecoverUnfinishedRestore();
    // Where the swap's file-system steps pass (tests fail or cut them there).
    TSwapHook SwapHook;
    // Unpacks `archiveFile` into `destFolder`, leaving out the items that
    // `skipMasks` (";"-separated) name; true only when complete.
    // `verdict` gets why it did not end, when asked.
    bool UnpackArchive(const std::string& destFolder, const std::string& archiveFile, const std::string& skipMasks,
                       TUnpackVerdict* verdict = nullptr);
    // Exports `key` into `file` with the registry editor; true when the file exists afterwards.
    bool ExportRegistryKey(const std::string& key, const std::string& file, uint32_t timeoutMs);

    // The window's fields the running action reads (a snapshot taken at Go).
    TActionRequest Request;
    std::string StartingVersion;  // the installed version when the Go command started

    std::string KorviDirName;       // program folder, absolute, trailing delimiter
    std::string KorviDirDATAName;   // data folder, absolute, trailing delimiter
    std::string KorviActualVerStr;  // installed version, "" when none could be read

private:
    void RunGbakBeforeBackup();
    // Where the file choosers of backups open: the remembered folder, else
    // the default backup folder of the settings (made when missing).
    std::string InitialBackupFolder() const;
    // The closing line of an action; its result as BackupToFile answers it.
    // A cancelled restore closes with the failure line.
    int CloseAction(bool result, bool sayCancelled);
    bool RestoreStagedParts(const std::string& source);
    bool UnpackBackupParts(bool testOnly);
    TUnpackVerdict RoomForParts(const std::vector<TUnpackJob>& jobs);
    TUnpackVerdict UnpackBackupFile(const std::string& source, const std::string& work);
    bool AskRestorePart(const std::string& question);
    void RemoveRestoreStaging();
    bool CorrectStagedKorviIni(const std::string& dataDir, std::string& restored);

    TKorviView& fView;
    TErr fErrLink;
    std::optional<std::string> fInstallLocation;  // read once per run
};

}  // namespace tresorio
