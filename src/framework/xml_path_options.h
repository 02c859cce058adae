// The path options of the XML helpers, read at start-up from "qvxml.ini"
// (section "XML") in the settings folder of the user data folder.
#pragma once
#include <string>

namespace tresorio {

struct TXmlPathOptions {
    std::string Options;                          // "options"
    std::string NodePathSeparator = "\\";         // "NodePathSeparator"
    std::string NodePathParamSepar = "|";         // "NodePathParamSepar"
    std::string NodePathParamAttribSepar = ";";   // "NodePathParamAttribSepar"
};

// Reads the four keys of `iniFile`; a missing or unreadable file gives the defaults.
TXmlPathOptions ReadXmlPathOptions(const std::string& iniFile);
// Process-wide state: the options; set once by framework start from qvxml.ini.
const TXmlPathOptions& XmlPathOptions();
void SetXmlPathOptions(const TXmlPathOptions& options);

}  // namespace tresorio
