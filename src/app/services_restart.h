// Starts the product's services again when a backup or a restore leaves,
// however it leaves: after success, failure, a cancel, an exception or a
// fatal error; only an installation left half restored keeps them stopped. Nothing here runs from a destructor, and nothing ends the
// process while the services are stopped.
#pragma once
#include <functional>
#include <string>

#include "app/korvi_tresorio.h"
#include "framework/operation.h"

namespace tresorio {

// What the pane says when the services stay stopped on a half-restored installation.
inline const char* const kServicesKeptStoppedText = "Služby Korvi se nespouštějí: instalace je napůl obnovená.";

// Runs `work` (which stops the services as its first step), then starts
// `owner`'s services again in a scope that no cancel cuts short, unless the
// installation is left half restored (a swap whose rollback could not end:
// the product must not run on part old, part new files); with
// `rediscover` the installation is found again quietly first, so a restored version that
// needs the other Firebird gets it. An exception of `work` is recorded in the
// owner's TErr and counts as a failure. A fatal error raised inside ends
// `work` failed and comes back in `fatal`: the caller writes its closing line
// and then ends the program with it (EndWithFatal). The result of `work`.
TOpResult RunWithServicesRestart(TKorviTresorio& owner, const std::string& startingVersion, bool rediscover,
                                 const std::function<TOpResult()>& work, std::string& fatal);

// Ends the program with the fatal error `fatal` that a job deferred; nothing
// when it is empty.
void EndWithFatal(const std::string& fatal);

}  // namespace tresorio
