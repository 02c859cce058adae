// The check's look into the database: the database file of the backup's
// data part unpacked into the private temporary folder and validated by the
// product's Firebird, read-only, through its server.
#include "app/verify_job.h"
#include "db/firebird_sys_visual.h"
#include "files/file_utils.h"
#include "files/sevenzip_reader.h"
#include "files/unpack_verdict.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text.h"

namespace tresorio {
namespace {

bool IsDatabaseName(const std::string& name) { return EndsText(".fdb", name); }

// Writes only the database files of the data part; hears the job's cancel.
class TDatabaseItems : public SevenZipExtractEvents {
public:
    explicit TDatabaseItems(const TOperation& op) : fOp(op) {}
    void OnTotal(uint64_t totalBytes) override { fTotal = static_cast<int64_t>(totalBytes); }
    bool OnProgress(const std::string&, uint64_t doneTotal, uint64_t) override {
        fOp.Progress(static_cast<int64_t>(doneTotal), fTotal, "Kontrola databáze");
        return !fOp.StopRequested();
    }
    bool OnDoExtract(const std::string& target) override { return IsDatabaseName(target); }
    bool OnOverwrite(const std::string&) override { return true; }

private:
    const TOperation& fOp;
    int64_t fTotal = -1;
};

}  // namespace

int TVerifyJob::CheckDatabase(const std::string& work) {
    AddLogLine("3/3 Kontrola databáze...");
    const auto notChecked = [this](const std::string& why) {
        AppendToLastLogLine("nelze");
        fDatabaseText = "Varování: databázi v záloze nelze ověřit: " + why;
        // A warning: the archive's verdict stands, the event log's entry says why.
        AddFailureLine(fDatabaseText);
        return -1;
    };
    std::map<std::string, SevenZipItemKind> items;
    if (!SevenZipReader::ListItems(fDataPart, items)) return notChecked("obsah části KorviData nelze přečíst.");
    std::vector<std::string> names;
    for (const auto& [name, kind] : items)
        if (kind == SevenZipItemKind::File && IsDatabaseName(name)) names.push_back(name);
    if (names.empty()) return notChecked("část KorviData neobsahuje žádný soubor databáze (*.fdb).");
    const std::string folder = IncludeTrailingDelimiter(work + "Databaze");
    FsCreateDirs(folder);
    // The data part's whole size: the database all but fills it.
    uint64_t need = 0;
    if (SevenZipReader::UnpackedSize(fDataPart, need) && !CheckDiskSpace(folder, true, static_cast<int64_t>(need)))
        return notChecked(UnpackVerdictLine(CheckRoom(folder, need), ""));
    TDatabaseItems events(fOp);
    SevenZipStatus status;
    if (SevenZipReader().Extract(fDataPart, folder, events, status) != 1) {
        DeleteFolderTree(folder, true);
        return CancelWasRaised() ? -1 : notChecked("soubor databáze nelze rozbalit.");
    }
    std::vector<std::string> copies;
    for (const std::string& name : names) copies.push_back(folder + SlashesToNative(name));
    const int result = ValidateDatabaseCopies(copies, folder);
    DeleteFolderTree(folder, true);
    return result;
}

int TVerifyJob::ValidateDatabaseCopies(const std::vector<std::string>& copies, const std::string& folder) {
    // Its own TErr: a Firebird that is not here is a warning, not an error of the check.
    TErr fbErr;
    TFirebirdSysKorvi fb(&fbErr, nullptr);
    fb.Cancel = &Cancel();
    fb.InitFirebirdKorvi();
    fb.InitFromConfig(fInst.KorviDirDATAName + SlashesToNative("Data/Server/config.xml"));
    fb.FirebirdSysOpts = fsoSilent | fsoDontStopFB | fsoDontHandleError | fsoDontShowOKDone;
    std::vector<std::string> sound;
    for (const std::string& copy : copies) {
        const std::string name = copy.substr(folder.size());
        std::vector<std::string> found;
        const int r = fb.ValidateReadOnly(copy, found);
        std::string what;
        for (const std::string& line : found) what += (what.empty() ? "" : "; ") + line;
        if (CancelWasRaised()) return -1;
        if (r < 0) {
            AppendToLastLogLine("nelze");
            fDatabaseText = "Varování: databázi " + name + " nelze ověřit (Firebird není k dispozici): " + what;
            AddFailureLine(fDatabaseText);
            return -1;
        }
        if (r == 0) {
            AppendToLastLogLine("chyba");
            fDatabaseText = "Chyba: databáze " + name + " v záloze je poškozená: " + what;
            AddFailureLine(fDatabaseText);
            return 0;
        }
        sound.push_back(name);
    }
    AppendToLastLogLine("OK");
    for (const std::string& name : sound)
        fDatabaseText += (fDatabaseText.empty() ? "" : "\r\n") + ("Databáze " + name + " je v pořádku (gfix -v -full).");
    AddLogLine(fDatabaseText);
    return 1;
}

}  // namespace tresorio
