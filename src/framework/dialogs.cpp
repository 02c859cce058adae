// Placeholder dialogs: every question takes its default answer.
#include "framework/dialogs.h"

namespace tresorio {

bool MsgBoxOC(Sender, const std::string&, bool d, const std::string&, const std::string&, const std::string&) { return d; }
bool MsgBoxOCErr(Sender, const std::string&, bool d, const std::string&, const std::string&, const std::string&) { return d; }
bool MsgBoxYN(Sender, const std::string&, bool d, const std::string&, const std::string&, const std::string&) { return d; }
bool MsgBoxYNErr(Sender, const std::string&, bool d, const std::string&, const std::string&, const std::string&) { return d; }
void MsgInfo(Sender, const std::string&, const std::string&, const std::string&, const std::string&) {}
void MsgError(Sender, int, const std::string&, const std::string&, bool, bool) {}

}  // namespace tresorio
