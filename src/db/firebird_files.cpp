#include "db/firebird_files.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "db/short_display_name.h"
#include "framework/log.h"
#include "framework/path_names.h"
#include "platform/civil_date.h"
#include "platform/file_system.h"

namespace tresorio {

TFbFileNames FbFileNames(const std::string& databaseFile) {
    const std::string folder = FolderOfPath(databaseFile);
    const std::string name = NameOfPath(databaseFile);
    const size_t dot = name.rfind('.');
    const std::string stem = folder + (dot == std::string::npos ? name : name.substr(0, dot));
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return {stem + ".fbk",  stem + ".new" + ext, stem + ".FDBBAK", stem + ".day_first.FDBBAK",
            stem + ".day_prev.FDBBAK", stem + ".GFIX.FDBBAK", stem + ".new.FDBBAK", stem + ".portable.fbk"};
}

std::string FreeTempName(const std::string& folder, const std::string& base) {
    for (int i = 0; i <= 65535; ++i) {
        char suffix[16] = "";
        if (i > 0) std::snprintf(suffix, sizeof(suffix), ".%03d", i);
        const std::string name = folder + base + suffix + ".sql";
        if (!FsExists(name)) return name;
    }
    return folder + base + ".sql";
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
    if (FsExists(to)) FsDeleteFile(to);
    const std::string folder = FolderOfPath(to);
    if (!folder.empty() && !FsIsDir(folder)) FsCreateDirs(folder);
    return FsRename(from, to);
}

int LocalDayOf(int64_t epochMs) {
    const std::time_t t = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    if (!LocalTimeOf(t, local)) return 0;
    // 5 March 2024 has tm_year 124 and tm_mon 2, giving 20240305; such numbers compare in date
    // order.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int64_t WallClockNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void RotatePreviousDatabase(const std::string& databaseFile, int64_t nowMs) {
    const TFbFileNames names = FbFileNames(databaseFile);
    const std::string& bakName = names.Bak;
    if (!FsIsFile(bakName)) return;
    TFileInfo first;
    if (FsGetInfo(names.DayFirst, first)) {
        if (LocalDayOf(first.mtimeMs) >= LocalDayOf(nowMs)) return;
        GlobalLogP(nullptr, 0, "Záloha " + NameOfPath(names.DayFirst) + " do " + NameOfPath(names.DayPrev));
        FsRename(names.DayFirst, names.DayPrev);
    }
    GlobalLogP(nullptr, 0, "Záloha " + NameOfPath(bakName) + " do " + NameOfPath(names.DayFirst));
    // A rename keeps the old modification time, so without the stamp a second run today could take
    // this file for an earlier day's.
    if (FsRename(bakName, names.DayFirst)) FsSetFileTime(names.DayFirst, nowMs);
}

}  // namespace tresorio
