// The backup as one job: the target settled (in a folder: the prefix asked
// and the name generated; none given: the file chooser), checked before any
// service stops; then the services stopped, optionally GBAK rewriting the
// database, optionally a gbak backup of it (D/N.portable.fbk, which the data
// part carries so that a newer Firebird can restore it), the registry keys
// exported, the program folder and the data
// folder packed at once into two inner archives in the working folder, both
// packed into the target file, and the services started again however it
// ended. A cancel in any phase ends it with "Přerušeno uživatelem." and no
// file under the target name.
#pragma once
#include <string>

#include "app/job.h"
#include "app/window_action.h"

namespace tresorio {

class TArchive;
class TFileSource;

class TBackupJob : public TJob {
public:
    // `request`: waBackupToDirectory packs into a generated name in
    // request.backupDir, any other action into request.targetFile.
    TBackupJob(TKorviTresorio& installation, const TActionRequest& request,
               const TOperation& operation = ProcessOperation());

    // The packing once the services are stopped: the exclusion masks, the
    // registry exports (when asked), the program archive, the data archive
    // and the target, with their log lines.
    TOpResult PackBackup(const std::string& targetFile, bool withRegistryExports);
    // Where the packed files are read (tests make a file fail); nullptr, the
    // default, is the file system. Not owned.
    void SetFileSource(TFileSource* source) { fSource = source; }

private:
    TOpResult Work() override;
    std::string OutcomeSubject() const override;
    // The target in the chosen folder (made when asked): the prefix, then
    // the generated name.
    TOpResult TargetInFolder();
    TOpResult BackupToTarget();
    // What is checked before any service stops: a target given (else
    // chosen), writable, and an installation that is not half swapped.
    TOpResult CheckBeforeTheOutage();
    // The body between the stop and the start again.
    TOpResult StoppedPhases();
    void RunGbak();
    // [General] PortableDatabase: gbak -b of the live database into
    // D/N.portable.fbk, replacing the last one. False with its line when it
    // could not be made (then no stale one is left behind either).
    bool WritePortableDatabase();
    void ExportRegistryKeys();
    TOpResult PackParts(const std::string& work, std::string excludeMasks);
    void SetUpPack(TArchive& archive, const std::string& root, const std::string& excludeMasks) const;

    const TActionRequest fRequest;
    std::string fTargetFile;
    bool fFilesLeftOut = false;  // a file of the installation is not in the backup (a case twin)
    TFileSource* fSource = nullptr;
};

// The line that names a file the backup left out because it differs from a
// packed one only in case.
std::string CaseTwinLine(const std::string& leftOut, const std::string& listed);

// The result of the archive engine's MakeBackupErr or RestoreBackupErr
// (1 complete, 0 unfinished, -1 an error, -2 cancelled) as a job's.
TOpResult ArchiveResultOf(int archiveResult);

// Packs `root` (the `includeMasks`, without the `excludeMasks`, both
// ";"-separated) into `archiveFile` as the backup packs its folders; the
// reasons go to `owner`'s TErr. Done only when made without error.
TOpResult PackFolder(TKorviTresorio& owner, const std::string& root, const std::string& includeMasks,
                const std::string& excludeMasks, const std::string& archiveFile);

}  // namespace tresorio
