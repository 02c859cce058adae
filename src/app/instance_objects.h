// The single-instance objects of the program: a local lock (per user), a
// global lock (the whole machine) and the global information block that the
// first running copy fills with its user and start time.
#pragma once
#include <string>

namespace tresorio {

// The name both front ends use for their instance objects, so that the window
// and the headless program refuse each other too.
inline const char* const kInstanceName = "tresorio";

// Process-wide state: the three objects of this running copy; made by the
// front end's start (StartupCheck), closed at its shutdown.
// Creates the three objects under `name` (kept until CloseInstanceObjects).
// When this is the first copy on the machine (nobody held the global lock) it
// writes FirstRunUser, FirstRun and FirstRunEx into the block. Failures are
// logged and leave the objects missing.
void CreateInstanceObjects(const std::string& name = kInstanceName);
void CloseInstanceObjects();
bool InstanceObjectsCreated();

// True when the selected lock (global or local) was held by another copy when
// this one created it; `details` then holds the user and time of the first
// copy from the information block ("" when it names none). Also true when the
// lock could not be made at all (nobody can tell then whether another copy
// runs): `details` then says why.
bool CheckAlreadyRunning(bool global, std::string& details);
// Either lock was held by another copy when this one started.
bool OtherInstanceWasRunning();

// The comma-separated "Name=Value" text of the information block.
std::string InstanceInfoValue(const std::string& name);
// Reads the text, sets one pair and writes the whole text back.
bool SetInstanceInfoValue(const std::string& name, const std::string& value);

// Pair helpers on a "Name=Value,Name=Value" text (names without case).
std::string GetPairValue(const std::string& text, const std::string& name);
std::string SetPairValue(const std::string& text, const std::string& name, const std::string& value);

// The details text of error 130 from the block's text: "\r\nUživatel: <user>"
// and "\r\nDatum: <time of FirstRunEx>" for what is present, behind one more
// line break; "" when neither is present.
std::string AlreadyRunningDetails(const std::string& blockText);
// "yyyymmddhhnnsszzz" shown as "dd.mm.yyyy hh:nn:ss"; other texts as they are.
std::string FirstRunExDisplay(const std::string& firstRunEx);

}  // namespace tresorio
