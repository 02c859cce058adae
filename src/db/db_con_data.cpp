/*
 * Holds the connection data of a Firebird database, read from XML configuration and completed from
 * a set of defaults. The defaults must be in place before a read: the constructor sets one set,
 * and SetDefaults or SetKorviDefaults replaces it. A read clears the database fields, takes the
 * elements, then lets FillDefaults supply what is empty and work out the file name. The password
 * is kept encoded and is decoded only on request, with the same codec that encoded the defaults.
 */
#include "db/db_con_data.h"

#include <pugixml.hpp>

#include "files/file_utils_stream.h"
#include "files/path_macros.h"
#include "framework/folders.h"
#include "framework/path_names.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace tresorio {
namespace {

// Stands in when the default address cannot be decoded or its port lies outside 1 to 65535.
constexpr int kFallbackPort = 3050;

// The first child element of that name, any case.
pugi::xml_node ChildElement(const pugi::xml_node& parent, const char* name) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && SameText(child.name(), name)) return child;
    return {};
}

// The element's text content: every text and CDATA piece below it, in order.
std::string TextContent(const pugi::xml_node& node) {
    // Recursion keeps document order: text "a", a child element holding "b", then text "c" give
    // "abc".
    std::string text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            text += TextContent(child);
    }
    return text;
}

// A missing element gives an empty node and so empty text, the same as an element without content.
std::string ElementText(const pugi::xml_node& parent, const char* name) {
    return TextContent(ChildElement(parent, name));
}

// Only the value is escaped; the name goes in as it is and must be a valid element name.
void AppendElement(std::string& xml, const char* name, const std::string& value) {
    if (value.empty()) {
        xml += std::string("<") + name + "/>";
        return;
    }
    xml += std::string("<") + name + ">" + XmlEscaped(value) + "</" + name + ">";
}

}  // namespace

// Goes through the source once, so the ampersands it inserts are not escaped again. Bytes of
// multi-byte UTF-8 characters match no case and pass unchanged.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// The codec is initialised before the body runs, as SetDefaults already encodes the password with
// it.
TDBConData::TDBConData() : fCodec(PasswordCodecFromSettings()) {
    SetDefaults("127.0.0.1:3050", "SYSDBA", DecodePassword(DefaultPasswordEnc(), fCodec), "");
}

// Changes only the defaults; fields already read keep their values until the next read fills them.
// An address that does not decode leaves the default host empty, and a port such as 70000 becomes
// 3050.
void TDBConData::SetDefaults(const std::string& aHostAddress, const std::string& adb_user,
                             const std::string& adb_password, const std::string& adb_name) {
    THostHelper host;
    const bool decoded = host.DecodeHostAddress(aHostAddress, false);
    intDefFBHost = decoded ? host.Host() : std::string();
    intDefFBPort = decoded && host.Port() >= 1 && host.Port() <= 65535 ? host.Port() : kFallbackPort;
    intDefDBUser = adb_user;
    intDefDBPassEnc = EncodePassword(adb_password, fCodec);
    intDefDBName = adb_name;
}

void TDBConData::SetKorviDefaults() {
    SetDefaults("127.0.0.1:22705", "SYSDBA", DecodePassword(KorviDefaultPasswordEnc(), fCodec), "olvemark.fdb");
}

// Empty text clears the address and counts as success. Text that cannot be decoded is replaced by
// the default address, and false tells the caller so.
bool TDBConData::SetHostAddress(const std::string& text) {
    if (text.empty()) {
        fHostHelper.ClearEx(false);
        return true;
    }
    if (fHostHelper.DecodeHostAddress(text, true)) return true;
    fHostHelper.DecodeHostAddress(intDefFBHost + ":" + std::to_string(intDefFBPort), false);
    return false;
}

// Leaves the port out when it is outside 1 to 65535, unlike GetHostAddressFirebirdFmt, which
// appends it whatever it is.
std::string TDBConData::HostAddress() const {
    const int port = fHostHelper.Port();
    return port >= 1 && port <= 65535 ? fHostHelper.Host() + ":" + std::to_string(port) : fHostHelper.Host();
}

bool TDBConData::ReadElements(const pugi::xml_node& cfgNode) {
    fdb_dbname = ElementText(cfgNode, "db_name");
    fdb_user = ElementText(cfgNode, "db_user");
    // The configuration holds the password already encoded, so it is stored without another
    // encoding.
    fdb_passenc = ElementText(cfgNode, "db_pass");
    return SetHostAddress(ElementText(cfgNode, "db_server"));
}

bool TDBConData::ReadConfigXMLDBAndFBIPAndPort(const std::string& fCfgFileName) {
    Clear();
    bool result = false;
    if (FsIsFile(fCfgFileName)) {
        const TBytesStreamFile text(fCfgFileName, TTextEncoding::teUtf8, true);
        pugi::xml_document doc;
        if (text.Loaded() &&
            doc.load_buffer(text.Bytes().data(), text.Size(), pugi::parse_default, pugi::encoding_utf8))
            result = ReadElements(doc.document_element());
    }
    // FillDefaults stands to the left of && so that it runs even when the file was missing or
    // unreadable. The result is true only if the address was accepted and the file named a
    // database.
    return FillDefaults(FolderOfPath(fCfgFileName)) && result;
}

bool TDBConData::ReadConfigXMLDBAndFBIPAndPortNd(const pugi::xml_node& cfgNode, const std::string& aBaseDBPath) {
    Clear();
    const bool result = ReadElements(cfgNode);
    return FillDefaults(aBaseDBPath) && result;
}

// Returns whether the configuration itself named the database; this is noted first, because the
// default name then fills the empty field.
bool TDBConData::FillDefaults(const std::string& folder) {
    const bool named = !fdb_dbname.empty();
    if (!named) fdb_dbname = intDefDBName;
    if (fdb_user.empty()) fdb_user = intDefDBUser;
    if (fdb_passenc.empty()) fdb_passenc = intDefDBPassEnc;
    // Macros first, so a name that expands to an absolute path stays one;
    // any other name lies in the configuration file's folder.
    fdb_filename = ExpandFileNameMacros(fdb_dbname, folder.empty() ? ProgramDir() : IncludeTrailingDelimiter(folder));
    return named;
}

std::string TDBConData::GetHostAddressFirebirdFmt(bool aReturnEmptyIfNotSet) const {
    if (aReturnEmptyIfNotSet && !fHostHelper.IsSet()) return {};
    return fHostHelper.Host() + "/" + std::to_string(fHostHelper.Port());
}

// Writes the resolved file name, not the configured one, and the password in its encoded form.
std::string TDBConData::GetXML() const {
    std::string xml = "<doc>";
    AppendElement(xml, "dbpath", fdb_filename);
    AppendElement(xml, "dbserver", HostAddress());
    AppendElement(xml, "dbuser", fdb_user);
    AppendElement(xml, "dbpassenc", fdb_passenc);
    return xml + "</doc>";
}

void TDBConData::Clear() {
    fdb_user.clear();
    fdb_passenc.clear();
    fdb_dbname.clear();
    fdb_filename.clear();
}

std::string TDBConData::db_pass() const { return DecodePassword(fdb_passenc, fCodec); }

void TDBConData::set_db_pass(const std::string& value) { fdb_passenc = EncodePassword(value, fCodec); }

}  // namespace tresorio
