// Every question and message of the program. With no handler registered each
// call takes its default answer at once and is logged.
#pragma once
#include <string>

#include "framework/sender.h"

namespace tresorio {

bool MsgBoxOC(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
              const std::string& displayOptions = "", const std::string& msgData = "");
bool MsgBoxOCErr(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
                 const std::string& displayOptions = "", const std::string& msgData = "");
bool MsgBoxYN(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
              const std::string& displayOptions = "", const std::string& msgData = "");
bool MsgBoxYNErr(Sender sender, const std::string& text, bool defaultAnswer, const std::string& title = "",
                 const std::string& displayOptions = "", const std::string& msgData = "");
void MsgInfo(Sender sender, const std::string& text, const std::string& title = "",
             const std::string& displayOptions = "", const std::string& msgData = "");
void MsgError(Sender sender, int errCode, const std::string& text, const std::string& title = "",
              bool forPrinting = false, bool textFromErrCode = true);

}  // namespace tresorio
