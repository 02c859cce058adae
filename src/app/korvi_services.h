// The product's services as an action sees them: stopped in the order the
// server needs before the action touches anything, started again after it.
// TServiceSequence (service_sequence.h) is the real sequence; tests script it.
#pragma once
#include <string>
#include <vector>

namespace tresorio {

class TCancelSource;

class TKorviServices {
public:
    virtual ~TKorviServices() = default;
    // Stops the server group, the print server and Firebird as asked;
    // false when one of them is still active. The job's `cancel` ("Zrušit",
    // Ctrl+C, closing) ends its waits and the client logout within a second,
    // so the services are then reported as not stopped.
    virtual bool StopKorviServices(const TCancelSource& cancel, bool stopServer, bool stopPrintServer,
                                   bool stopFirebird) = 0;
    // Starts them again, switching the Firebird service first when the
    // installed version needs the other Firebird generation than
    // `startingVersion` did. Runs to its end whatever the operator cancels.
    virtual void StartKorviServices(const std::string& startingVersion) = 0;
    // The product's services that are active now (what a stop would stop).
    virtual std::vector<std::string> ActiveKorviServices() { return {}; }
};

}  // namespace tresorio
