// Services a job stopped and a kill kept from starting again are noticed by
// the next start of the program.
//
// Before a job stops the first service it writes a small marker into the
// program folder, beside the staging folder of the restore's swap: the
// installation, the services it stops, the installed version and its
// process id. Once the services were started again the marker goes. A
// marker whose process is gone was left by a kill between the stop and the
// start: the next start of the program, before anything else, starts the
// services again as the end of an action does (the Firebird instance
// switched when the version changed meanwhile), with a line in the pane and
// a warning in the event log. While the installation is half restored the
// marker stays, the services stay stopped, and the rollback at that start
// starts them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tresorio {

class TKorviTresorio;

// The marker's name in the program folder (a backup leaves it out).
inline const char* const kStoppedServicesMarkerName = ".tresorio-services.stopped";

struct TStoppedServicesMarker {
    uint32_t processId = 0;
    std::string installation;  // the program folder
    std::string version;       // the installed version when the services were stopped
    std::vector<std::string> services;
};

// Writes the marker of `installation` before its services are stopped,
// unless this process already wrote one (a job stopping them a second time
// keeps the services it found active the first time). A marker that cannot
// be written is logged; the job goes on.
void WriteStoppedServicesMarker(TKorviTresorio& installation);

// Removes the marker once the services were started again.
void RemoveStoppedServicesMarker(TKorviTresorio& installation);

// The marker of the program folder `programFolder`; false when there is none
// or it cannot be read.
bool ReadStoppedServicesMarker(const std::string& programFolder, TStoppedServicesMarker& marker);

// What every start of the program does first, once the installation is
// found: a marker whose process is gone has its services started again.
// True when it started them.
bool RestartServicesLeftStopped(TKorviTresorio& installation);

// The window's start: services left stopped started again, then a swap left
// unfinished rolled back; a rollback that cannot end is shown in a box.
void RecoverAtWindowStart(TKorviTresorio& installation);

}  // namespace tresorio
