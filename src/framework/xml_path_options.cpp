/*
 * Reads the XML path options from an ini file into a value the caller owns, and separately holds
 * one process-wide copy; reading does not store, so a caller must pass the result to the setter
 * before the getter returns it.
 */
#include "framework/xml_path_options.h"

#include "framework/ini_file.h"

namespace tresorio {
namespace {
// Set once at start-up, before anything reads it.
TXmlPathOptions gOptions;
}  // namespace

TXmlPathOptions ReadXmlPathOptions(const std::string& iniFile) {
    TXmlPathOptions o;
    TIniFileQV ini(iniFile);
    const TIniText& t = ini.Ini();
    o.Options = t.ReadString("XML", "options", o.Options);
    o.NodePathSeparator = t.ReadString("XML", "NodePathSeparator", o.NodePathSeparator);
    o.NodePathParamSepar = t.ReadString("XML", "NodePathParamSepar", o.NodePathParamSepar);
    o.NodePathParamAttribSepar = t.ReadString("XML", "NodePathParamAttribSepar", o.NodePathParamAttribSepar);
    return o;
}

const TXmlPathOptions& XmlPathOptions() { return gOptions; }
void SetXmlPathOptions(const TXmlPathOptions& options) { gOptions = options; }

}  // namespace tresorio
